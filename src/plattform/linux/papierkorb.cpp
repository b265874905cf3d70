// The trash on Linux: the check's reason, the move through GIO and the
// emptying. The lookup follows what g_file_trash does step by step (the home
// folder's device decides between the home trash and the top folder's), with
// the same home and data folders GIO itself uses, so both always agree.
#include "plattform/linux/papierkorb.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/linux/laufwerke.hpp"
#include "plattform/plattform.hpp"

namespace {

std::string elternpfad(const std::string& pfad) {
    const std::size_t s = pfad.find_last_of('/');
    if (s == std::string::npos) return ".";
    return s == 0 ? "/" : pfad.substr(0, s);
}

bool darf_anlegen(const std::string& ordner) {
    return faccessat(AT_FDCWD, ordner.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// files/ and info/ of a trash folder that exists: present as real folders we
// may write to, or creatable.
bool innen_nutzbar(const std::string& ordner) {
    for (const char* teil : {"/files", "/info"}) {
        const std::string p = ordner + teil;
        struct stat st {};
        if (lstat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode) || !darf_anlegen(p)) return false;
        } else if (errno != ENOENT || !darf_anlegen(ordner)) {
            return false;
        }
    }
    return true;
}

// A trash folder `ordner` directly inside `darin`: a real folder of this user
// on device `geraet`, or absent from a folder where we may create it.
bool eigener_ordner_nutzbar(const std::string& ordner, const std::string& darin, dev_t geraet) {
    struct stat st {};
    if (lstat(ordner.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && st.st_dev == geraet && innen_nutzbar(ordner);
    return errno == ENOENT && darf_anlegen(darin);
}

// The home trash, made with its parents if missing (GIO follows links here):
// usable when its nearest existing folder is on the entry's device.
bool heim_nutzbar(const std::string& trash, dev_t geraet) {
    std::string p = trash;
    while (true) {
        struct stat st {};
        if (stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode) || st.st_dev != geraet) return false;
            return p == trash ? innen_nutzbar(trash) : darf_anlegen(p);
        }
        if (errno != ENOENT || p == "/") return false;
        p = elternpfad(p);
    }
}

// The highest folder above `pfad` (its resolved parent upwards) on `geraet`.
std::optional<std::string> oberster_ordner(const std::string& pfad, dev_t geraet) {
    char* echt = realpath(elternpfad(pfad).c_str(), nullptr);
    if (!echt) return std::nullopt;
    std::string p = echt;
    free(echt);
    while (p != "/") {
        const std::string e = elternpfad(p);
        struct stat st {};
        if (lstat(e.c_str(), &st) != 0 || st.st_dev != geraet) break;
        p = e;
    }
    return p;
}

std::string mit(const std::string& top, const std::string& name) {
    return top == "/" ? "/" + name : top + "/" + name;
}

} // namespace

std::optional<Papierkorbort> papierkorb_fuer(const std::string& pfad) {
    struct stat st {};
    if (lstat(pfad.c_str(), &st) != 0) return std::nullopt;
    dev_t geraet = st.st_dev;
    if (!S_ISDIR(st.st_mode)) {
        // As GIO does: a file counts on the device its folder resolves to.
        struct stat e {};
        if (stat(elternpfad(pfad).c_str(), &e) != 0) return std::nullopt;
        geraet = e.st_dev;
    }
    struct stat heim {};
    if (stat(g_get_home_dir(), &heim) != 0) return std::nullopt;
    if (geraet == heim.st_dev) {
        const std::string trash = std::string(g_get_user_data_dir()) + "/Trash";
        if (!heim_nutzbar(trash, geraet)) return std::nullopt;
        return Papierkorbort{trash, Papierkorbart::heim};
    }
    auto top = oberster_ordner(pfad, geraet);
    if (!top) return std::nullopt;
    const std::string uid = std::to_string(geteuid());
    const std::string gemeinsam = mit(*top, ".Trash");
    struct stat g {};
    if (lstat(gemeinsam.c_str(), &g) == 0 && S_ISDIR(g.st_mode) && (g.st_mode & S_ISVTX) &&
        g.st_dev == geraet) {
        const std::string ordner = gemeinsam + "/" + uid;
        if (eigener_ordner_nutzbar(ordner, gemeinsam, geraet))
            return Papierkorbort{ordner, Papierkorbart::gemeinsam};
    }
    const std::string eigen = mit(*top, ".Trash-" + uid);
    if (eigener_ordner_nutzbar(eigen, *top, geraet)) return Papierkorbort{eigen, Papierkorbart::eigen};
    return std::nullopt;
}

namespace {

std::string datei_text(const char* pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

namespace {

// The kind of each mount, kept while the mount table reads the same: asking
// sysfs whether a disk is removable resolves a chain of links, and a removal
// of many entries asks it for every one.
struct Artenspeicher {
    std::mutex m;
    std::string tabelle;
    std::unordered_map<uint64_t, std::string> art;
};

std::string art_von(Artenspeicher& sp, const Einhaengung& e) {
    auto it = sp.art.find(e.id);
    if (it != sp.art.end()) return it->second;
    return sp.art[e.id] = linux_art(e, block_wechselbar(e.major, e.minor));
}

// The mount whose point is the longest leading part of `pfad` (the latest
// one of equal points: it lies over the others).
const Einhaengung* nach_pfad(const std::vector<Einhaengung>& alle, const std::string& pfad) {
    const Einhaengung* beste = nullptr;
    for (const Einhaengung& e : alle) {
        const bool passt =
            e.ziel == "/" || pfad == e.ziel ||
            (pfad.rfind(e.ziel, 0) == 0 && pfad.size() > e.ziel.size() && pfad[e.ziel.size()] == '/');
        if (passt && (!beste || e.ziel.size() >= beste->ziel.size())) beste = &e;
    }
    return beste;
}

} // namespace

bool auf_fester_einhaengung(const std::string& pfad) {
    static Artenspeicher sp;
    std::lock_guard<std::mutex> g(sp.m);
    std::string tabelle = datei_text("/proc/self/mountinfo");
    if (tabelle != sp.tabelle) {
        sp.tabelle = std::move(tabelle);
        sp.art.clear();
    }
    const auto alle = mountinfo_lesen(sp.tabelle);
    // A network mount is refused by its mount point alone: a call on a path
    // of a dead server would block, holding the tree's read side with it.
    const Einhaengung* vorn = nach_pfad(alle, pfad);
    if (!vorn || art_von(sp, *vorn) != "fest") return false;
    // The exact mount of the entry itself (a link or a bind on the way may
    // lead elsewhere).
    struct statx sx {};
    if (statx(AT_FDCWD, pfad.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0)
        return false;
    if (!(sx.stx_mask & STATX_MNT_ID)) return false;
    for (const Einhaengung& e : alle)
        if (e.id == sx.stx_mnt_id) return art_von(sp, e) == "fest";
    return false;
}

// ---- the platform's answers ---------------------------------------------------------
namespace {

class LinuxPapierkorb final : public Papierkorbpruefer {
  public:
    std::optional<std::string_view> grund(std::u16string_view pfad, uint64_t) override {
        const std::string bytes = utf16_zu_bytes(pfad);
        if (!auf_fester_einhaengung(bytes) || !papierkorb_fuer(bytes)) return GRUND_KEIN_PAPIERKORB;
        return std::nullopt;
    }
    // The freedesktop trash has no capacity.
    std::optional<uint64_t> hoechstgroesse(std::u16string_view) override { return std::nullopt; }
};

bool ist_weg(const std::string& pfad) {
    struct stat st {};
    return lstat(pfad.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

} // namespace

Papierkorbpruefer& papierkorb_pruefer() {
    static LinuxPapierkorb p;
    return p;
}

PapierkorbErgebnis papierkorb_verschieben(const std::vector<std::u16string>& pfade, std::uintptr_t) {
    PapierkorbErgebnis e;
    // The local file system's own GFile: a path below a GVfs mount must not
    // become a remote file whose trash might copy or delete.
    GVfs* lokal = g_vfs_get_local();
    for (const std::u16string& p : pfade) {
        const std::string bytes = utf16_zu_bytes(p);
        // The same lookup as the check: what it would refuse is not handed to
        // GIO either (GIO would also make a trash on a RAM disk), so the temp
        // clean-up, which moves without the delete check, follows the same rule.
        if (!auf_fester_einhaengung(bytes) || !papierkorb_fuer(bytes)) {
            e.weg.push_back(ist_weg(bytes));
            continue;
        }
        GFile* datei = g_vfs_get_file_for_path(lokal, bytes.c_str());
        GError* fehler = nullptr;
        // A local GFile's trash is a rename; across devices it fails.
        g_file_trash(datei, nullptr, &fehler);
        g_clear_error(&fehler);
        g_object_unref(datei);
        // Only "not found" means moved: access denied or any other failure
        // leaves the entry counted as still there.
        e.weg.push_back(ist_weg(bytes));
    }
    return e;
}

// ---- the trash folders and emptying -------------------------------------------------
namespace {

bool echter_eigener_ordner(const std::string& p, bool klebrig) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (klebrig) return st.st_mode & S_ISVTX;
    return st.st_uid == geteuid();
}

} // namespace

std::vector<std::string> papierkorb_ordner() {
    std::vector<std::string> z;
    std::set<std::string> gesehen;
    auto dazu = [&](const std::string& p) {
        if (gesehen.insert(p).second) z.push_back(p);
    };
    const std::string heim = std::string(g_get_user_data_dir()) + "/Trash";
    if (echter_eigener_ordner(heim, false)) dazu(heim);
    const std::string uid = std::to_string(geteuid());
    for (const Einhaengung& e :
         laufwerks_einhaengungen(mountinfo_lesen(datei_text("/proc/self/mountinfo")))) {
        const std::string gemeinsam = mit(e.ziel, ".Trash");
        if (echter_eigener_ordner(gemeinsam, true) && echter_eigener_ordner(gemeinsam + "/" + uid, false))
            dazu(gemeinsam + "/" + uid);
        const std::string eigen = mit(e.ziel, ".Trash-" + uid);
        if (echter_eigener_ordner(eigen, false)) dazu(eigen);
    }
    return z;
}

namespace {

constexpr int TIEFE_HOECHSTENS = 512;

// Removes what lies in the open folder `fd` on device `geraet`. Entries are
// looked at without following links; a folder is entered only through a
// handle opened with O_NOFOLLOW and only when it is on the same device.
bool inhalt_entfernen(int fd, dev_t geraet, int tiefe) {
    if (tiefe > TIEFE_HOECHSTENS) return false;
    const int kopie = dup(fd);
    if (kopie < 0) return false;
    DIR* d = fdopendir(kopie);
    if (!d) {
        close(kopie);
        return false;
    }
    std::vector<std::string> namen;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") namen.push_back(n);
    }
    closedir(d);
    bool alles = true;
    for (const std::string& n : namen) {
        struct stat st {};
        if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            alles = alles && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int unter =
                openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            struct stat ust {};
            if (unter < 0 || fstat(unter, &ust) != 0 || ust.st_dev != geraet) {
                if (unter >= 0) close(unter);
                alles = false; // another device mounted inside the trash stays
                continue;
            }
            const bool leer = inhalt_entfernen(unter, geraet, tiefe + 1);
            close(unter);
            if (!leer || unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0) alles = false;
        } else if (unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT) {
            alles = false;
        }
    }
    return alles;
}

} // namespace

bool papierkorb_ordner_leeren(const std::string& ordner) {
    const int fd = open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    for (const char* teil : {"files", "info"}) {
        if (!ok) break;
        const int unter = openat(fd, teil, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (unter < 0) {
            ok = errno == ENOENT;
            continue;
        }
        struct stat ust {};
        ok = fstat(unter, &ust) == 0 && ust.st_dev == st.st_dev && inhalt_entfernen(unter, st.st_dev, 0);
        close(unter);
    }
    if (ok) {
        struct stat cst {};
        if (fstatat(fd, "directorysizes", &cst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(cst.st_mode))
            unlinkat(fd, "directorysizes", 0);
    }
    close(fd);
    return ok;
}

bool papierkorb_entleeren(std::uintptr_t) {
    bool ok = true;
    for (const std::string& o : papierkorb_ordner())
        ok = papierkorb_ordner_leeren(o) && ok;
    return ok;
}
