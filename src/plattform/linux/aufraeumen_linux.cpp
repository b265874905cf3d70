// The Linux side of the clean-up places: which temp entries may move, and
// the swap files.
#include "plattform/linux/aufraeumen_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "kern/abschluss.hpp"
#include "kern/aufraeumen.hpp"
#include "kern/loeschen.hpp"
#include "kern/pool.hpp"
#include "kern/text.hpp"
#include "plattform/linux/linux.hpp"
#include "plattform/linux/papierkorb.hpp"
#include "plattform/plattform.hpp"

namespace {

// Deeper than this, a temp entry is left where it is rather than held open
// level by level: one handle a level must stay well below the process limit.
constexpr int HOECHSTE_TIEFE = 256;

struct Pruefung {
    dev_t geraet;
    uint64_t grenze;
};

uint64_t filetime_von(const struct stat& st) {
    return filetime_aus(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
}

// What may be moved by itself: no socket, FIFO or device, on the same file
// system, and old enough.
bool art_und_alter_passen(const struct stat& st, const Pruefung& p) {
    if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return false;
    if (st.st_dev != p.geraet) return false;
    return filetime_von(st) < p.grenze;
}

// Every entry below the open folder `fd` passes; `fd` is closed here.
bool ordner_passt(int fd, const Pruefung& p, int tiefe) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool gut = true;
    errno = 0;
    while (gut) {
        dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) gut = false; // a folder that cannot be read to its end
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            gut = errno == ENOENT; // gone meanwhile: nothing left to protect
            errno = 0;
            continue;
        }
        if (!art_und_alter_passen(st, p))
            gut = false;
        else if (S_ISDIR(st.st_mode)) {
            if (tiefe >= HOECHSTE_TIEFE) {
                gut = false;
                break;
            }
            int unter = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            gut = unter >= 0 && ordner_passt(unter, p, tiefe + 1);
        }
        errno = 0;
    }
    ::closedir(d);
    return gut;
}

} // namespace

bool temp_eintrag_beweglich(const std::string& pfad, uint64_t grenze, uid_t besitzer) {
    std::string bytes = utf16_zu_bytes(text_zu_utf16(pfad));
    struct stat st {};
    if (::lstat(bytes.c_str(), &st) != 0) return false;
    if (st.st_uid != besitzer) return false;
    Pruefung p{st.st_dev, grenze};
    if (!art_und_alter_passen(st, p)) return false;
    if (!S_ISDIR(st.st_mode)) return true;
    int fd = ::open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat offen {};
    // The folder opened must be the one examined, not one swapped in since.
    if (::fstat(fd, &offen) != 0 || offen.st_ino != st.st_ino || offen.st_dev != st.st_dev) {
        ::close(fd);
        return false;
    }
    return ordner_passt(fd, p, 1);
}

uint64_t auslagerung_linux(const std::string& swaps) {
    uint64_t summe = 0;
    for (const SwapDatei& d : swap_dateien_aus(swaps)) {
        uint64_t bytes = d.bytes;
        struct stat st {};
        if (!d.geloescht && ::lstat(d.pfad.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            bytes = static_cast<uint64_t>(st.st_size);
        summe = satt_addieren(summe, bytes);
    }
    return summe;
}

// ---- the clean-up places of Linux ---------------------------------------------------

std::string temp_ordner() {
    return temp_ordner_aus(umgebung("TMPDIR"));
}

std::optional<std::string> downloads_ordner() {
    std::optional<std::string> heim = heimordner_linux();
    if (!heim) return std::nullopt;
    std::optional<std::string> konfig = umgebung("XDG_CONFIG_HOME");
    std::string basis = konfig && !konfig->empty() && konfig->front() == '/' ? *konfig : *heim + "/.config";
    std::optional<std::string> ordner =
        downloads_aus(kleine_datei_lesen(basis + "/user-dirs.dirs", 1 << 20), *heim);
    if (!ordner) return std::nullopt;
    struct stat st {
    }, heim_st{};
    std::string bytes = utf16_zu_bytes(text_zu_utf16(*ordner));
    if (::stat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    // The home folder reached another way (a link to it) is the home folder too.
    if (::stat(utf16_zu_bytes(text_zu_utf16(*heim)).c_str(), &heim_st) == 0 && heim_st.st_dev == st.st_dev &&
        heim_st.st_ino == st.st_ino)
        return std::nullopt;
    return ordner;
}

uint64_t ruhezustand_groesse() {
    return 0; // Linux hibernates into a swap area, which is counted there
}

uint64_t auslagerung_groesse() {
    std::optional<std::string> swaps = kleine_datei_lesen("/proc/swaps", 1 << 20);
    return swaps ? auslagerung_linux(*swaps) : 0;
}

bool windows_old_da() {
    return false;
}

std::string systemlaufwerk() {
    return "/";
}

std::optional<PapierkorbStand> papierkorb_stand() {
    // The trash folders the check, the move and the emptying use; each one's
    // files/ walked like any folder, without following links or leaving
    // the device.
    static const Schutzregeln keine_regeln;
    Fortschritt f;
    PapierkorbStand stand;
    for (const std::string& ordner : papierkorb_ordner()) {
        // A walk takes its target as text; a trash folder whose path is no
        // valid UTF-8 (a home folder named so) cannot be named that way.
        if (!ist_utf8(ordner)) continue;
        Ergebnis<Baum> b = normal_suchen(ordner + "/files", true, f, keine_regeln);
        if (!b) continue; // no files/ yet: an empty trash
        stand.groesse = satt_addieren(stand.groesse, b->knoten[0].groesse);
        for (uint32_t c = b->knoten[0].erstes_kind; c != KEIN; c = b->knoten[c].naechster)
            ++stand.anzahl;
    }
    return stand;
}

namespace {

// One temp entry: gone already counts as moved; one that may no longer
// move stays.
bool temp_eintrag_verschieben(const std::string& p, uint64_t grenze, std::uintptr_t fenster) {
    std::string bytes = utf16_zu_bytes(text_zu_utf16(p));
    struct stat st {};
    if (::lstat(bytes.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
    if (!temp_eintrag_beweglich(p, grenze, ::geteuid())) return false;
    PapierkorbErgebnis e = papierkorb_verschieben({text_zu_utf16(p)}, fenster);
    return !e.weg.empty() && e.weg[0];
}

} // namespace

std::vector<bool> temp_verschieben(const std::vector<std::string>& pfade, uint64_t grenze,
                                   std::uintptr_t fenster) {
    // Each move writes its own info file and renames one entry: they do not
    // depend on one another, and a few at once hide the file system's wait.
    PoolAuftrag auftrag;
    auftrag.faeden = 4;
    auftrag.stueck = 8;
    Ergebnis<std::vector<uint8_t>> e = pool_abbilden<uint8_t>(pfade.size(), auftrag, [&](std::size_t i) {
        return static_cast<uint8_t>(temp_eintrag_verschieben(pfade[i], grenze, fenster));
    });
    std::vector<bool> weg(pfade.size(), false);
    // A move that failed with an exception counts as staying, like every
    // entry not reached.
    if (e)
        for (std::size_t i = 0; i < pfade.size(); ++i)
            weg[i] = e.wert()[i] != 0;
    return weg;
}
