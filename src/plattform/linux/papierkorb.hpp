#pragma once
// The freedesktop.org trash, open to the tests. The check, the move, the
// emptying and the clean-up's trash size all find trash folders here, so the
// check's verdict is what the move then does. The move is our own, relative
// to folder handles: GIO's g_file_trash takes a path, and a path can lead
// elsewhere by the time it is followed.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/laufwerke.hpp"
#include "kern/loeschen.hpp"

// A handle closed with the object.
class Griff {
  public:
    explicit Griff(int fd = -1) : fd_(fd) {}
    ~Griff() {
        if (fd_ >= 0) ::close(fd_);
    }
    Griff(Griff&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Griff& operator=(Griff&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    Griff(const Griff&) = delete;
    Griff& operator=(const Griff&) = delete;
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

// The mount table as read once for one check or one move; the kind of each
// mount is asked of sysfs at most once.
class Einhaengestand {
  public:
    explicit Einhaengestand(std::vector<Einhaengung> alle);
    static Einhaengestand lesen();
    const std::vector<Einhaengung>& alle() const { return alle_; }
    const Einhaengung* nach_id(uint64_t id) const;
    // The mount whose point is the longest leading part of `pfad` (of equal
    // points the latest, which lies over the others).
    const Einhaengung* nach_pfad(const std::string& pfad) const;
    // Not RAM, network, optical or removable.
    bool fest(const Einhaengung& e) const;

  private:
    std::vector<Einhaengung> alle_;
    mutable std::mutex sperre_;
    mutable std::map<uint64_t, bool> fest_;
};

// One trash: the home trash ($XDG_DATA_HOME/Trash), a mount's shared one
// ($topdir/.Trash/$uid below a sticky .Trash) or its own ($topdir/.Trash-$uid).
struct Papierkorbort {
    std::string ordner; // holds files/ and info/ (may not exist yet)
    // The top folder whose entries the info files name relative to it; empty
    // for the home trash, whose info files name absolute paths.
    std::string oben;
};

// The trash for entries whose folder lies in mount `mnt`: the home trash when
// that is the home folder's mount, else the mount's shared or own trash at
// its top folder. Nothing when that trash is missing and cannot be made, is
// not a real folder of this user, or lies in another mount: a rename works
// only inside one mount, and the move never copies. Creates nothing.
std::optional<Papierkorbort> papierkorb_fuer(const Einhaengestand& stand, uint64_t mnt);
// The same for the entry at `pfad` (file-system bytes, absolute), with a
// mount table read for this one question.
std::optional<Papierkorbort> papierkorb_fuer(const std::string& pfad);

// The trash of `papierkorb_fuer`, made where it is missing, with its files/
// and info/ open: what a move renames into. Nothing without a usable one.
struct OffenerPapierkorb {
    Papierkorbort ort;
    Griff dateien, info;
};
std::optional<OffenerPapierkorb> papierkorb_oeffnen(const Einhaengestand& stand, uint64_t mnt);

// Whether the mount holding `pfad` is a fixed drive; a mount table read for
// this one question.
bool auf_fester_einhaengung(const std::string& pfad);

// Every trash folder of this user that exists now and is a real folder owned
// by the user: the home trash and, on every mount, .Trash/$uid below a sticky
// real .Trash and .Trash-$uid.
std::vector<std::string> papierkorb_ordner();

// Removes everything below files/ and info/ of one trash folder (and its
// size cache), relative to folder handles: no link is followed, and no mount
// root is entered or removed, a bind mount of the same file system too. True
// when nothing was left.
bool papierkorb_ordner_leeren(const std::string& ordner);

// A tree's root opened by its path (links followed, as the scan followed
// them) when it is the folder the scan walked, with its mount id; else an
// empty handle and in `grund` "geaendert", the system's refusal, or nothing
// when the path leads nowhere now.
Griff wurzel_oeffnen(const Wurzelangabe& w, uint64_t& mnt, std::string_view& grund);
// Opens the folder `relativ` (names joined by "/") below the open folder
// `fd` for use as a handle: no link on the way, no mount crossed, nothing
// above `fd` reached; errno says why not (ELOOP for a link, EXDEV for a
// mount, ENOENT for nothing there).
Griff darunter_oeffnen(int fd, const std::string& relativ);

// What a caller checks of an entry after it was found to be the one the scan
// recorded, just before it moves: empty to let it go, else the reason it
// stays. `ordner` is a handle of the entry's folder.
using Eintragspruefung = std::function<std::string_view(int ordner, const char* name)>;

// The move of a tree's entries into the trash: the root opened by its path
// and compared with the scan's identity, each entry then resolved from it
// without following a link or crossing a mount and compared with its
// recorded file id, a folder with a mount anywhere below it left where it
// is, and only then the info file written and the entry renamed into the
// trash from its folder's handle.
PapierkorbErgebnis linux_verschieben(const Verschiebeauftrag& auftrag,
                                     const Eintragspruefung& zusatz = nullptr);

// The Path= value of an info file: every byte but the unreserved ones and "/"
// as %XX.
std::string trashinfo_pfad(std::string_view pfad);
