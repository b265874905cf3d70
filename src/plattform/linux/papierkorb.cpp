// The trash on Linux: which trash folder serves a mount, the check's reason,
// the trash folders of this user and emptying them. The home and data
// folders are read from the environment at every call, as trash-cli reads
// them, so a test's own home is never mixed with a cached one.
#include "plattform/linux/papierkorb.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "kern/text.hpp"
#include "plattform/linux/laufwerke.hpp"
#include "plattform/linux/linux.hpp"
#include "plattform/plattform.hpp"

// ---- the mount table ------------------------------------------------------------------
Einhaengestand::Einhaengestand(std::vector<Einhaengung> alle) : alle_(std::move(alle)) {}

Einhaengestand Einhaengestand::lesen() {
    return Einhaengestand(einhaengungen_lesen());
}

const Einhaengung* Einhaengestand::nach_id(uint64_t id) const {
    for (const Einhaengung& e : alle_)
        if (e.id == id) return &e;
    return nullptr;
}

const Einhaengung* Einhaengestand::nach_pfad(const std::string& pfad) const {
    return traegende_einhaengung(alle_, pfad);
}

bool Einhaengestand::fest(const Einhaengung& e) const {
    std::lock_guard<std::mutex> g(sperre_);
    auto it = fest_.find(e.id);
    // Asking sysfs whether a disk is removable resolves a chain of links.
    if (it == fest_.end())
        it = fest_.emplace(e.id, linux_art(e, block_wechselbar(e.major, e.minor)) == "fest").first;
    return it->second;
}

// ---- which trash serves a mount ---------------------------------------------------------
namespace {

// The mount an open handle or a name below it lies in; 0 when unknown.
uint64_t einhaengung_von(int fd, const char* name, int flags) {
    struct statx sx {};
    if (::statx(fd, name, flags | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0 ||
        !(sx.stx_mask & STATX_MNT_ID))
        return 0;
    return sx.stx_mnt_id;
}

bool beschreibbar(int fd) {
    return ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

std::string datenordner(const std::string& heim) {
    std::optional<std::string> d = umgebung("XDG_DATA_HOME");
    return d && !d->empty() && d->front() == '/' ? *d : heim + "/.local/share";
}

std::string pfad_darin(const std::string& ordner, const std::string& name) {
    return ordner == "/" ? "/" + name : ordner + "/" + name;
}

// One folder of the trash in the open folder `darin`: a real folder of this
// user in mount `mnt`, or absent where we may make it. With `anlegen` it is
// made when missing and opened.
std::optional<Griff> trashordner(int darin, const char* name, uint64_t mnt, bool anlegen) {
    if (anlegen && ::mkdirat(darin, name, 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::fstatat(darin, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !anlegen && beschreibbar(darin) ? std::optional<Griff>(Griff())
                                                                  : std::nullopt;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        einhaengung_von(darin, name, AT_SYMLINK_NOFOLLOW) != mnt)
        return std::nullopt;
    Griff g(::openat(darin, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!g || !beschreibbar(g.fd())) return std::nullopt;
    return g;
}

// files/ and info/ of a trash folder that is open (`ordner`) or yet to be
// made (an empty handle): usable or creatable.
bool innen(const Griff& ordner, uint64_t mnt, bool anlegen, Griff* dateien, Griff* info) {
    if (!ordner) return true; // made whole, with both, when the move needs it
    for (auto [name, ziel] : {std::pair{"files", dateien}, std::pair{"info", info}}) {
        auto g = trashordner(ordner.fd(), name, mnt, anlegen);
        if (!g) return false;
        if (ziel) *ziel = std::move(*g);
    }
    return true;
}

// mkdir -p: folders made here are the user's alone.
void mit_eltern_anlegen(const std::string& pfad) {
    for (std::size_t i = 1; i <= pfad.size(); ++i)
        if (i == pfad.size() || pfad[i] == '/') (void)::mkdir(pfad.substr(0, i).c_str(), 0700);
}

// The home trash's folder, made with its parents when `anlegen` (the data
// folder's own parents may be links, as on many desktops).
std::optional<Griff> heimtrash(const std::string& daten, uint64_t mnt, bool anlegen) {
    if (anlegen) mit_eltern_anlegen(daten);
    Griff d(::open(daten.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d) {
        // Not there yet: its nearest existing folder must lie in the mount.
        if (anlegen || errno != ENOENT) return std::nullopt;
        std::string p = daten;
        for (;;) {
            const std::size_t s = p.find_last_of('/');
            p = s == 0 || s == std::string::npos ? "/" : p.substr(0, s);
            Griff a(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (a) {
                if (einhaengung_von(a.fd(), "", AT_EMPTY_PATH) != mnt || !beschreibbar(a.fd()))
                    return std::nullopt;
                return Griff();
            }
            if (errno != ENOENT || p == "/") return std::nullopt;
        }
    }
    if (einhaengung_von(d.fd(), "", AT_EMPTY_PATH) != mnt) return std::nullopt;
    return trashordner(d.fd(), "Trash", mnt, anlegen);
}

// The one lookup behind the check (`anlegen` false: creates nothing) and the
// move (`anlegen` true: makes what is missing and opens files/ and info/).
std::optional<OffenerPapierkorb> trash_suchen(const Einhaengestand& stand, uint64_t mnt, bool anlegen) {
    const std::optional<std::string> heim = heimordner_linux();
    if (!heim) return std::nullopt;
    OffenerPapierkorb f;
    if (einhaengung_von(AT_FDCWD, heim->c_str(), 0) == mnt) {
        const std::string daten = datenordner(*heim);
        auto t = heimtrash(daten, mnt, anlegen);
        if (!t || !innen(*t, mnt, anlegen, &f.dateien, &f.info)) return std::nullopt;
        f.ort = {daten + "/Trash", ""};
        return f;
    }
    const Einhaengung* e = stand.nach_id(mnt);
    if (!e) return std::nullopt;
    // The top folder as the mount table names it; a mount over it since
    // would put another file system there.
    Griff oben(::open(e->ziel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!oben || einhaengung_von(oben.fd(), "", AT_EMPTY_PATH) != mnt) return std::nullopt;
    const std::string uid = std::to_string(::geteuid());
    struct stat g {};
    if (::fstatat(oben.fd(), ".Trash", &g, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(g.st_mode) &&
        (g.st_mode & S_ISVTX) && einhaengung_von(oben.fd(), ".Trash", AT_SYMLINK_NOFOLLOW) == mnt) {
        Griff gemeinsam(::openat(oben.fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (gemeinsam) {
            auto t = trashordner(gemeinsam.fd(), uid.c_str(), mnt, anlegen);
            if (t && innen(*t, mnt, anlegen, &f.dateien, &f.info)) {
                f.ort = {pfad_darin(e->ziel, ".Trash/" + uid), e->ziel};
                return f;
            }
        }
    }
    const std::string eigen = ".Trash-" + uid;
    auto t = trashordner(oben.fd(), eigen.c_str(), mnt, anlegen);
    if (!t || !innen(*t, mnt, anlegen, &f.dateien, &f.info)) return std::nullopt;
    f.ort = {pfad_darin(e->ziel, eigen), e->ziel};
    return f;
}

// The mount of the folder an entry lies in (links on the way followed, as a
// rename from that folder would go); 0 when it cannot be read.
uint64_t ordner_einhaengung(const std::string& pfad) {
    return einhaengung_von(AT_FDCWD, linux_elternordner(pfad).c_str(), 0);
}

} // namespace

std::optional<Papierkorbort> papierkorb_fuer(const Einhaengestand& stand, uint64_t mnt) {
    auto f = trash_suchen(stand, mnt, false);
    if (!f) return std::nullopt;
    return f->ort;
}

std::optional<Papierkorbort> papierkorb_fuer(const std::string& pfad) {
    return papierkorb_fuer(Einhaengestand::lesen(), ordner_einhaengung(pfad));
}

std::optional<OffenerPapierkorb> papierkorb_oeffnen(const Einhaengestand& stand, uint64_t mnt) {
    auto f = trash_suchen(stand, mnt, true);
    if (!f || !f->dateien || !f->info) return std::nullopt;
    return f;
}

namespace {

// The check's answer for one path over one mount table; `bekannt` keeps the
// verdict per mount, so a thousand entries of one folder ask once.
bool papierkorb_da(const Einhaengestand& stand, const std::string& pfad, std::map<uint64_t, bool>& bekannt) {
    // A network mount is refused by its mount point alone: a call on a path
    // of a dead server would block, holding the tree's read side with it.
    const Einhaengung* vorn = stand.nach_pfad(pfad);
    if (!vorn || !stand.fest(*vorn)) return false;
    const uint64_t mnt = ordner_einhaengung(pfad);
    auto it = bekannt.find(mnt);
    if (it != bekannt.end()) return it->second;
    const Einhaengung* e = stand.nach_id(mnt);
    const bool da = e && stand.fest(*e) && papierkorb_fuer(stand, mnt);
    bekannt.emplace(mnt, da);
    return da;
}

} // namespace

bool auf_fester_einhaengung(const std::string& pfad) {
    const Einhaengestand stand = Einhaengestand::lesen();
    const Einhaengung* vorn = stand.nach_pfad(pfad);
    const Einhaengung* e = stand.nach_id(einhaengung_von(AT_FDCWD, pfad.c_str(), AT_SYMLINK_NOFOLLOW));
    return vorn && e && stand.fest(*vorn) && stand.fest(*e);
}

// ---- the platform's answers ---------------------------------------------------------
namespace {

// One check: the mount table as it was when the check began.
class LinuxPapierkorb final : public Papierkorbpruefer {
  public:
    std::optional<std::string_view> grund(std::u16string_view pfad, uint64_t) override {
        if (!papierkorb_da(stand_, utf16_zu_bytes(pfad), bekannt_)) return GRUND_KEIN_PAPIERKORB;
        return std::nullopt;
    }
    // The freedesktop trash has no capacity.
    std::optional<uint64_t> hoechstgroesse(std::u16string_view) override { return std::nullopt; }

  private:
    Einhaengestand stand_ = Einhaengestand::lesen();
    std::map<uint64_t, bool> bekannt_;
};

} // namespace

std::unique_ptr<Papierkorbpruefer> papierkorb_pruefer() {
    return std::make_unique<LinuxPapierkorb>();
}

// ---- the trash folders and emptying -------------------------------------------------
namespace {

bool echter_eigener_ordner(const std::string& p, bool klebrig) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (klebrig) return st.st_mode & S_ISVTX;
    return st.st_uid == ::geteuid();
}

} // namespace

std::vector<std::string> papierkorb_ordner() {
    std::vector<std::string> z;
    std::set<std::string> gesehen;
    auto dazu = [&](const std::string& p) {
        if (gesehen.insert(p).second) z.push_back(p);
    };
    if (const std::optional<std::string> heim = heimordner_linux()) {
        const std::string trash = datenordner(*heim) + "/Trash";
        if (echter_eigener_ordner(trash, false)) dazu(trash);
    }
    const std::string uid = std::to_string(::geteuid());
    for (const Einhaengung& e : laufwerks_einhaengungen(Einhaengestand::lesen().alle())) {
        const std::string gemeinsam = pfad_darin(e.ziel, ".Trash");
        if (echter_eigener_ordner(gemeinsam, true) && echter_eigener_ordner(gemeinsam + "/" + uid, false))
            dazu(gemeinsam + "/" + uid);
        const std::string eigen = pfad_darin(e.ziel, ".Trash-" + uid);
        if (echter_eigener_ordner(eigen, false)) dazu(eigen);
    }
    return z;
}

namespace {

constexpr int TIEFE_HOECHSTENS = 512;

struct Lage {
    uint64_t mnt = 0;
    bool wurzel = false; // the root of a mount
};

// Where a name below `fd`, or `fd` itself with "", lies: a bind mount keeps
// its device number, so the mount id and the mount-root mark tell it.
std::optional<Lage> lage(int fd, const char* name, int flags) {
    struct statx sx {};
    if (::statx(fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_MNT_ID,
                &sx) != 0 ||
        !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return Lage{sx.stx_mnt_id, (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                                   (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)};
}

std::vector<std::string> namen_von(int fd) {
    std::vector<std::string> namen;
    const int kopie = ::dup(fd);
    if (kopie < 0) return namen;
    DIR* d = ::fdopendir(kopie);
    if (!d) {
        ::close(kopie);
        return namen;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") namen.push_back(n);
    }
    ::closedir(d);
    return namen;
}

// Removes what lies in the open folder `fd` of mount `mnt`. Entries are
// looked at without following links; a mount root (of another file system
// or a bind mount of this one) is left with everything in it, and a folder
// is entered only through a handle opened with O_NOFOLLOW that lies in the
// same mount and is no mount root.
bool inhalt_entfernen(int fd, uint64_t mnt, int tiefe) {
    if (tiefe > TIEFE_HOECHSTENS) return false;
    bool alles = true;
    for (const std::string& n : namen_von(fd)) {
        struct stat st {};
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            alles = alles && errno == ENOENT;
            continue;
        }
        const std::optional<Lage> l = lage(fd, n.c_str(), 0);
        if (!l || l->mnt != mnt || l->wurzel) {
            alles = false; // a mount inside the trash stays
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Griff unter(::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            const std::optional<Lage> ul = unter ? lage(unter.fd(), "", AT_EMPTY_PATH) : std::nullopt;
            if (!ul || ul->mnt != mnt || ul->wurzel) {
                alles = false; // mounted on since it was looked at
                continue;
            }
            const bool leer = inhalt_entfernen(unter.fd(), mnt, tiefe + 1);
            if (!leer || ::unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0) alles = false;
        } else if (::unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT) {
            alles = false;
        }
    }
    return alles;
}

} // namespace

bool papierkorb_ordner_leeren(const std::string& ordner) {
    Griff fd(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return false;
    struct stat st {};
    const std::optional<Lage> l = lage(fd.fd(), "", AT_EMPTY_PATH);
    bool ok = l && ::fstat(fd.fd(), &st) == 0 && st.st_uid == ::geteuid();
    for (const char* teil : {"files", "info"}) {
        if (!ok) break;
        Griff unter(::openat(fd.fd(), teil, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!unter) {
            ok = errno == ENOENT;
            continue;
        }
        const std::optional<Lage> ul = lage(unter.fd(), "", AT_EMPTY_PATH);
        ok = ul && ul->mnt == l->mnt && !ul->wurzel && inhalt_entfernen(unter.fd(), l->mnt, 0);
    }
    if (ok) {
        struct stat cst {};
        if (::fstatat(fd.fd(), "directorysizes", &cst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cst.st_mode))
            ::unlinkat(fd.fd(), "directorysizes", 0);
    }
    return ok;
}

bool papierkorb_entleeren(std::uintptr_t) {
    bool ok = true;
    for (const std::string& o : papierkorb_ordner())
        ok = papierkorb_ordner_leeren(o) && ok;
    return ok;
}
