// The Linux drive rules: which mounts of /proc/self/mountinfo are drives and
// of what kind. Pure functions over the text and the measured values, so
// they are tested on every platform; the reading and measuring live in
// plattform/linux/laufwerke.cpp.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "kern/laufwerke.hpp"
#include "kern/text.hpp"

namespace {

bool beginnt(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// Whether `pfad` lies strictly below `basis`.
bool liegt_unter(std::string_view pfad, std::string_view basis) {
    if (basis == "/") return pfad.size() > 1 && pfad[0] == '/';
    return pfad.size() > basis.size() && beginnt(pfad, basis) && pfad[basis.size()] == '/';
}
bool gleich_oder_unter(std::string_view pfad, std::string_view basis) {
    return pfad == basis || liegt_unter(pfad, basis);
}

const std::set<std::string, std::less<>> PSEUDO = {
    "proc",          "sysfs",      "devtmpfs",
    "devpts",        "cgroup",     "cgroup2",
    "securityfs",    "pstore",     "efivarfs",
    "bpf",           "debugfs",    "tracefs",
    "mqueue",        "hugetlbfs",  "configfs",
    "fusectl",       "autofs",     "binfmt_misc",
    "rpc_pipefs",    "nsfs",       "selinuxfs",
    "rootfs",        "nfsd",       "fuse.gvfsd-fuse",
    "fuse.portal",   "fuse.lxcfs", "fuse.xdg-document-portal",
    "fuse.snapfuse", "binder",
};

const std::set<std::string, std::less<>> NETZ = {
    "nfs",
    "nfs4",
    "cifs",
    "smb3",
    "smbfs",
    "ncpfs",
    "afs",
    "ceph",
    "9p",
    "glusterfs",
    "lustre",
    "coda",
    "davfs",
    "fuse.sshfs",
    "fuse.rclone",
    "fuse.s3fs",
    "fuse.glusterfs",
    "fuse.davfs2",
    "fuse.curlftpfs",
    "fuse.smbnetfs",
    "fuse.cephfs",
};

bool ist_ram_typ(std::string_view typ) {
    return typ == "tmpfs" || typ == "ramfs";
}

// Mounts that belong to the system's own plumbing, not to the user's data.
bool ist_intern(const Einhaengung& e) {
    if (PSEUDO.count(e.typ)) return true;
    for (std::string_view sys : {"/proc", "/sys", "/dev"})
        if (gleich_oder_unter(e.ziel, sys)) return true;
    // /run holds RAM mounts of the system; removable media may be mounted
    // below /run/media, and those stay.
    if (ist_ram_typ(e.typ) && gleich_oder_unter(e.ziel, "/run")) return true;
    // Snap packages are loop-mounted images, one per package version.
    if (e.typ == "squashfs" && gleich_oder_unter(e.ziel, "/snap")) return true;
    return false;
}

} // namespace

std::vector<Einhaengung> mountinfo_lesen(std::string_view text) {
    std::vector<Einhaengung> alle;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t ende = text.find('\n', pos);
        if (ende == std::string_view::npos) ende = text.size();
        std::string_view zeile = text.substr(pos, ende - pos);
        pos = ende + 1;

        std::vector<std::string_view> teile;
        std::size_t i = 0;
        while (i < zeile.size()) {
            while (i < zeile.size() && zeile[i] == ' ')
                ++i;
            std::size_t j = i;
            while (j < zeile.size() && zeile[j] != ' ')
                ++j;
            if (j > i) teile.push_back(zeile.substr(i, j - i));
            i = j;
        }
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        if (teile.size() < 9) continue;
        std::size_t trenner = 6;
        while (trenner < teile.size() && teile[trenner] != "-")
            ++trenner;
        if (trenner + 2 >= teile.size()) continue;
        Einhaengung e;
        try {
            e.id = std::stoull(std::string(teile[0]));
            e.eltern = std::stoull(std::string(teile[1]));
            std::string_view mm = teile[2];
            std::size_t k = mm.find(':');
            if (k == std::string_view::npos) continue;
            e.major = static_cast<unsigned>(std::stoul(std::string(mm.substr(0, k))));
            e.minor = static_cast<unsigned>(std::stoul(std::string(mm.substr(k + 1))));
        } catch (...) {
            continue;
        }
        e.wurzel = oktal_entschluesseln(teile[3]);
        e.ziel = oktal_entschluesseln(teile[4]);
        e.typ = oktal_entschluesseln(teile[trenner + 1]);
        e.quelle = oktal_entschluesseln(teile[trenner + 2]);
        alle.push_back(std::move(e));
    }
    return alle;
}

namespace {

// Which mounts of a table are hidden. A mount is covered when a later
// sibling was mounted on its mount point or on a folder above it, or when
// another mount is stacked on its mount point. It is hidden when it is
// covered, or its parent is hidden; a mount stacked on its parent's own
// mount point is what covers the parent, so it only inherits what hides the
// parent otherwise.
class Verdeckung {
  public:
    explicit Verdeckung(const std::vector<Einhaengung>& alle) : alle_(alle), merk_(alle.size(), 0) {
        for (std::size_t i = 0; i < alle.size(); ++i)
            nach_id_[alle[i].id] = i;
    }

    bool verdeckt(std::size_t i) { return gestapelt(i) || ohne_stapel(i, 0); }

  private:
    bool geschwister_ueber(std::size_t i) const {
        const Einhaengung& e = alle_[i];
        for (std::size_t j = i + 1; j < alle_.size(); ++j)
            if (alle_[j].eltern == e.eltern && alle_[j].id != e.id &&
                gleich_oder_unter(e.ziel, alle_[j].ziel))
                return true;
        return false;
    }

    bool gestapelt(std::size_t i) const {
        for (std::size_t j = 0; j < alle_.size(); ++j)
            if (j != i && alle_[j].eltern == alle_[i].id && alle_[j].ziel == alle_[i].ziel) return true;
        return false;
    }

    // Hidden for any reason but a mount stacked on its own mount point;
    // `verdeckt` adds that reason.
    bool ohne_stapel(std::size_t i, int tiefe) {
        if (merk_[i]) return merk_[i] == VERBORGEN;
        bool v = geschwister_ueber(i);
        auto p = nach_id_.find(alle_[i].eltern);
        if (!v && tiefe < 64 && p != nach_id_.end() && p->second != i) {
            std::size_t pi = p->second;
            // A mount stacked on its parent's mount point is what covers the
            // parent, so it inherits only the parent's other reasons.
            v = ohne_stapel(pi, tiefe + 1) || (alle_[i].ziel != alle_[pi].ziel && gestapelt(pi));
        }
        merk_[i] = v ? VERBORGEN : SICHTBAR;
        return v;
    }

    static constexpr int SICHTBAR = 1, VERBORGEN = 2; // 0: not yet known
    const std::vector<Einhaengung>& alle_;
    std::unordered_map<uint64_t, std::size_t> nach_id_;
    std::vector<int> merk_;
};

// Of two views of one device at the same folder: the one at "/", else the
// shortest and first mount point.
bool vorgezogen(const std::vector<Einhaengung>& alle, std::size_t a, std::size_t b) {
    const auto& x = alle[a];
    const auto& y = alle[b];
    if ((x.ziel == "/") != (y.ziel == "/")) return x.ziel == "/";
    if (x.ziel.size() != y.ziel.size()) return x.ziel.size() < y.ziel.size();
    if (x.ziel != y.ziel) return x.ziel < y.ziel;
    return a < b;
}

// Whether another candidate's view of the same device already shows this
// one's folder.
bool andere_sicht_zeigt(const std::vector<Einhaengung>& alle, const std::vector<std::size_t>& kandidaten,
                        std::size_t a) {
    const auto& e = alle[a];
    for (std::size_t b : kandidaten) {
        if (b == a) continue;
        const auto& k = alle[b];
        if (k.major != e.major || k.minor != e.minor) continue;
        if (liegt_unter(e.wurzel, k.wurzel) || (e.wurzel == k.wurzel && vorgezogen(alle, b, a))) return true;
    }
    return false;
}

} // namespace

std::vector<Einhaengung> laufwerks_einhaengungen(const std::vector<Einhaengung>& alle) {
    Verdeckung verdeckung(alle);
    std::vector<std::size_t> kandidaten;
    for (std::size_t i = 0; i < alle.size(); ++i)
        if (!ist_intern(alle[i]) && !verdeckung.verdeckt(i)) kandidaten.push_back(i);
    std::vector<Einhaengung> ergebnis;
    for (std::size_t a : kandidaten)
        if (!andere_sicht_zeigt(alle, kandidaten, a)) ergebnis.push_back(alle[a]);
    std::sort(ergebnis.begin(), ergebnis.end(),
              [](const Einhaengung& a, const Einhaengung& b) { return a.ziel < b.ziel; });
    return ergebnis;
}

const Einhaengung* traegende_einhaengung(const std::vector<Einhaengung>& alle, std::string_view pfad) {
    const Einhaengung* traeger = nullptr;
    for (const Einhaengung& e : alle)
        if (gleich_oder_unter(pfad, e.ziel) && (!traeger || e.ziel.size() >= traeger->ziel.size()))
            traeger = &e;
    return traeger;
}

bool linux_pfad_in(std::string_view pfad, std::string_view basis) {
    return gleich_oder_unter(pfad, basis);
}

std::string linux_elternordner(std::string_view pfad) {
    const std::size_t s = pfad.find_last_of('/');
    if (s == std::string_view::npos) return ".";
    return s == 0 ? "/" : std::string(pfad.substr(0, s));
}

std::string linux_pfad_umsetzen(std::string_view pfad, std::string_view von, std::string_view nach) {
    std::string_view rest = von == "/" ? pfad : pfad.substr(std::min(von.size(), pfad.size()));
    if (nach == "/") return rest.empty() ? std::string("/") : std::string(rest);
    return std::string(nach) + std::string(rest);
}

bool einhaengung_unter(const std::vector<Einhaengung>& alle, uint64_t traeger, std::string_view pfad) {
    std::unordered_map<uint64_t, const Einhaengung*> nach_id;
    for (const Einhaengung& e : alle)
        nach_id[e.id] = &e;
    const auto t = nach_id.find(traeger);
    if (t == nach_id.end() || !gleich_oder_unter(pfad, t->second->ziel)) return true;
    // The folder's place inside its file system, and each mount point's.
    const std::string innen = linux_pfad_umsetzen(pfad, t->second->ziel, t->second->wurzel);
    for (const Einhaengung& m : alle) {
        const auto p = nach_id.find(m.eltern);
        if (p == nach_id.end() || p->second == &m) continue;
        const Einhaengung& e = *p->second;
        if (e.major != t->second->major || e.minor != t->second->minor || !gleich_oder_unter(m.ziel, e.ziel))
            continue;
        if (gleich_oder_unter(linux_pfad_umsetzen(m.ziel, e.ziel, e.wurzel), innen)) return true;
    }
    return false;
}

std::string linux_art(const Einhaengung& e, bool wechselbar) {
    if (NETZ.count(e.typ)) return "netz";
    // A fuse file system whose source names a remote place (user@host:/path).
    if (beginnt(e.typ, "fuse.") && !beginnt(e.quelle, "/") && e.quelle.find(':') != std::string::npos)
        return "netz";
    if ((e.typ == "iso9660" || e.typ == "udf") && (beginnt(e.quelle, "/dev/sr") || e.major == 11))
        return "cd";
    if (ist_ram_typ(e.typ)) return "ram";
    if (wechselbar) return "wechsel";
    return "fest";
}

std::string linux_dateisystem(const Einhaengung& e, bool ntfs_signatur) {
    if (e.typ == "ntfs3" || e.typ == "ntfs" || e.typ == "fuse.ntfs-3g" || e.typ == "fuse.ntfs") return "NTFS";
    if ((e.typ == "fuseblk" || e.typ == "fuse") && ntfs_signatur) return "NTFS";
    return e.typ;
}

std::string etikett_entschluesseln(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string z;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            z.push_back(static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3])));
            i += 3;
            continue;
        }
        z.push_back(s[i]);
    }
    return z;
}
