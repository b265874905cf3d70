// The drive list on Linux: the mounts of this process's mount namespace that
// hold user data, with the label, kind and space of each. Space is measured
// on helper threads with a deadline, because statvfs on a dead network mount
// blocks without end; such a mount is left out, as Windows leaves out a
// network drive it cannot reach.
#include "plattform/linux/laufwerke.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "plattform/linux/linux.hpp"
#include "plattform/plattform.hpp"

namespace {

bool beginnt(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

std::string datei_lesen(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Device number to label, from the links under /dev/disk/by-label.
std::map<dev_t, std::string> etiketten() {
    std::map<dev_t, std::string> z;
    const std::string basis = "/dev/disk/by-label";
    DIR* d = opendir(basis.c_str());
    if (!d) return z;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (stat((basis + "/" + name).c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            z[st.st_rdev] = etikett_entschluesseln(name);
    }
    closedir(d);
    return z;
}

// sysfs `removable` of the disk that holds a block device (a partition asks
// its disk).
bool wechselbar(unsigned major, unsigned minor) {
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/sys/dev/block/%u:%u", major, minor);
    char* echt = realpath(pfad, nullptr);
    if (!echt) return false;
    std::string p = echt;
    free(echt);
    if (access((p + "/partition").c_str(), F_OK) == 0) p = p.substr(0, p.rfind('/'));
    std::string w = datei_lesen(p + "/removable");
    return !w.empty() && w[0] == '1';
}

} // namespace

bool block_wechselbar(unsigned major, unsigned minor) {
    return wechselbar(major, minor);
}

namespace {

bool udev_sagt_ntfs(unsigned major, unsigned minor) {
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/run/udev/data/b%u:%u", major, minor);
    std::string d = datei_lesen(pfad);
    return d.find("E:ID_FS_TYPE=ntfs\n") != std::string::npos;
}

// The NTFS boot sector carries "NTFS    " at offset 3.
bool ntfs_bootsektor(const std::string& quelle) {
    if (!beginnt(quelle, "/")) return false;
    int fd = open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = false;
    if (fstat(fd, &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
        char b[8];
        ok = pread(fd, b, 8, 3) == 8 && std::string_view(b, 8) == "NTFS    ";
    }
    close(fd);
    return ok;
}

struct Messstand {
    std::mutex m;
    std::condition_variable cv;
    std::size_t offen = 0;
    std::vector<std::optional<Messwerte>> werte;
};

// Mount points whose measurement from an earlier list is still running.
std::mutex haengend_m;
std::set<std::string> haengend;

} // namespace

Messwerte einhaengung_messen(const Einhaengung& e) {
    Messwerte p;
    struct stat st {};
    if (stat(e.ziel.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return p; // a file bind mount is no drive
    struct statvfs v {};
    if (statvfs(e.ziel.c_str(), &v) != 0) return p;
    const uint64_t einheit = v.f_frsize ? v.f_frsize : v.f_bsize;
    p.gesamt = static_cast<uint64_t>(v.f_blocks) * einheit;
    p.frei = static_cast<uint64_t>(v.f_bfree) * einheit;
    p.ok = true;
    p.wechsel = wechselbar(e.major, e.minor);
    if (e.typ == "fuseblk" || e.typ == "fuse")
        p.ntfs = (e.typ == "fuseblk" && udev_sagt_ntfs(e.major, e.minor)) || ntfs_bootsektor(e.quelle);
    return p;
}

namespace {

// Measures mount `i` of the list on a detached thread of its own, which
// enters its values into `stand` whenever it ends; false when no thread
// could be started. A dead mount's thread may outlive the call: it holds a
// share of `stand`, and keeps the mount marked in `haengend` until it ends.
bool messung_starten(const std::shared_ptr<Messstand>& stand, std::size_t i, const Einhaengung& e,
                     const Messung& messen) {
    try {
        std::thread([stand, i, e, messen] {
            std::optional<Messwerte> w;
            try {
                w = messen(e);
            } catch (...) {
            }
            {
                std::lock_guard lk(haengend_m);
                haengend.erase(e.ziel);
            }
            std::lock_guard lk(stand->m);
            stand->werte[i] = w;
            --stand->offen;
            stand->cv.notify_all();
        }).detach();
        return true;
    } catch (...) {
        // No thread to spare: this mount is left out.
        std::lock_guard lk(haengend_m);
        haengend.erase(e.ziel);
        return false;
    }
}

// Starts a measurement for every mount not still being measured from an
// earlier call; the others count as done (and left out) at once.
std::shared_ptr<Messstand> messungen_starten(const std::vector<Einhaengung>& liste, const Messung& messen) {
    auto stand = std::make_shared<Messstand>();
    stand->werte.resize(liste.size());
    stand->offen = liste.size();
    for (std::size_t i = 0; i < liste.size(); ++i) {
        bool starten;
        {
            std::lock_guard lk(haengend_m);
            starten = haengend.insert(liste[i].ziel).second;
        }
        if (starten && messung_starten(stand, i, liste[i], messen)) continue;
        std::lock_guard lk(stand->m);
        --stand->offen;
    }
    return stand;
}

// The values in by `bis`: a copy, as late threads still write into `stand`.
std::vector<std::optional<Messwerte>> messwerte_abwarten(Messstand& stand,
                                                         std::chrono::steady_clock::time_point bis) {
    std::unique_lock lk(stand.m);
    stand.cv.wait_until(lk, bis, [&] { return stand.offen == 0; });
    return stand.werte;
}

// One drive as the start page shows it, from its mount and what was measured.
Laufwerk laufwerk_aus(const Einhaengung& e, const Messwerte& p, const std::map<dev_t, std::string>& namen) {
    Laufwerk l;
    l.pfad = e.ziel;
    auto n = namen.find(makedev(e.major, e.minor));
    if (n != namen.end()) l.name = n->second;
    l.dateisystem = linux_dateisystem(e, p.ntfs);
    l.art = linux_art(e, p.wechsel);
    l.gesamt = p.gesamt;
    l.frei = p.frei;
    l.system = e.ziel == "/";
    return l;
}

} // namespace

std::vector<Laufwerk> laufwerke_messen(const std::vector<Einhaengung>& liste, const Messung& messen,
                                       std::chrono::milliseconds frist) {
    const auto bis = std::chrono::steady_clock::now() + frist;
    const std::shared_ptr<Messstand> stand = messungen_starten(liste, messen);
    const std::vector<std::optional<Messwerte>> werte = messwerte_abwarten(*stand, bis);
    const auto namen = etiketten();
    std::vector<Laufwerk> ergebnis;
    for (std::size_t i = 0; i < liste.size(); ++i)
        if (werte[i] && werte[i]->ok) ergebnis.push_back(laufwerk_aus(liste[i], *werte[i], namen));
    return ergebnis;
}

std::vector<Einhaengung> einhaengungen_lesen() {
    std::optional<std::string> text = ganz_lesen("/proc/self/mountinfo", std::size_t(64) << 20);
    return text ? mountinfo_lesen(*text) : std::vector<Einhaengung>{};
}

std::vector<Laufwerk> laufwerke_lesen() {
    auto liste = laufwerks_einhaengungen(einhaengungen_lesen());
    return laufwerke_messen(liste, einhaengung_messen, std::chrono::milliseconds(1500));
}
