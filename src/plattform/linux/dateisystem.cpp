// Folder listing on Linux: getdents64 into the worker's buffer, statx per
// entry relative to the folder handle, expressed in the Windows attribute
// model the walk understands.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kern/text.hpp"
#include "plattform/linux/linux.hpp"
#include "plattform/plattform.hpp"

namespace {

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

constexpr unsigned STATX_MASKE =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MTIME;

// A folder of more entries than this is examined by several threads past
// them: one worker listing it alone holds up a walk whose other workers have
// run out of folders (a man page folder of 18,000 entries was the critical
// path of /usr). Small enough to matter there, large enough that ordinary
// folders never pay for a thread.
constexpr std::size_t GROSS_AB = 2048;
// The rest is handed out in parts of this many entries as it is listed, to
// up to this many helper threads (fewer where the walk has fewer other
// workers). Listing such a folder takes as long as examining a third of it,
// so the helpers keep pace with the listing, and small parts leave little
// for the last one once it ends.
constexpr std::size_t GROSS_TEIL = 512;
constexpr std::size_t GROSS_FAEDEN = 6;

// Names (with their listing types) kept from a folder's listing, in order.
class Namensammlung {
  public:
    void hinzu(const char* name, unsigned char typ) {
        anfang_.push_back(bytes_.size());
        bytes_.append(name);
        bytes_.push_back('\0');
        typ_.push_back(typ);
    }
    std::size_t anzahl() const { return anfang_.size(); }
    const char* name(std::size_t i) const { return bytes_.data() + anfang_[i]; }
    unsigned char typ(std::size_t i) const { return typ_[i]; }

  private:
    std::string bytes_;
    std::vector<std::size_t> anfang_;
    std::vector<unsigned char> typ_;
};

// An entry's name appended to the listing's names; a dot-name is hidden.
Ordnereintrag eintrag_beginnen(const char* name, Ordnerliste& liste) {
    std::size_t vorher = liste.namen.size();
    std::size_t laenge = bytes_zu_utf16_anhaengen(std::string_view(name), liste.namen);
    Ordnereintrag ein;
    ein.name_start = static_cast<uint32_t>(vorher);
    ein.name_laenge = static_cast<uint32_t>(laenge);
    if (name[0] == '.') ein.attribute |= FILE_ATTRIBUTE_HIDDEN_;
    return ein;
}

// What an entry is, in the attribute bits and reparse tags the walk
// understands: a mount root or a link is a reparse point, never descended.
void art_eintragen(Ordnereintrag& ein, const struct statx& st, int fd, const char* name, dev_t ordner) {
    const unsigned art = st.stx_mode & S_IFMT;
    if (art == S_IFDIR) {
        ein.attribute |= FILE_ATTRIBUTE_DIRECTORY_;
        ein.groesse = st.stx_size; // its listing's bytes, on the file systems that count them
        bool wurzel =
            (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
        if (wurzel || makedev(st.stx_dev_major, st.stx_dev_minor) != ordner) {
            ein.attribute |= FILE_ATTRIBUTE_REPARSE_POINT_;
            ein.reparse_tag = IO_REPARSE_TAG_MOUNT_POINT_;
        }
    } else if (art == S_IFLNK) {
        ein.attribute |= FILE_ATTRIBUTE_REPARSE_POINT_;
        ein.reparse_tag = IO_REPARSE_TAG_SYMLINK_;
        ein.groesse = st.stx_size;
        ein.belegt = st.stx_blocks * 512;
        // A link to a folder shows as a folder link, as on Windows.
        struct statx ziel;
        if (::statx(fd, name, AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE, &ziel) == 0 &&
            (ziel.stx_mode & S_IFMT) == S_IFDIR)
            ein.attribute |= FILE_ATTRIBUTE_DIRECTORY_;
    } else if (art == S_IFREG) {
        ein.groesse = st.stx_size;
        ein.belegt = st.stx_blocks * 512;
    }
    // Sockets, FIFOs and devices are files of size 0.
}

// One listed entry, examined by its name relative to its folder.
uint32_t eintrag_lesen(int fd, dev_t ordner, const char* name, unsigned char d_type, Ordnerliste& liste) {
    struct statx st;
    int r = ::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_MASKE, &st);
    if (r != 0) {
        int e = errno;
        if (e == ENOENT) return 0; // vanished while we listed: not an error of the scan
        // Listed but not examinable (a folder without search permission):
        // keep the entry as the listing shows it and report the folder.
        Ordnereintrag ein = eintrag_beginnen(name, liste);
        if (d_type == DT_DIR) ein.attribute |= FILE_ATTRIBUTE_DIRECTORY_;
        if (d_type == DT_LNK) {
            ein.attribute |= FILE_ATTRIBUTE_REPARSE_POINT_;
            ein.reparse_tag = IO_REPARSE_TAG_SYMLINK_;
        }
        liste.eintraege.push_back(ein);
        return linux_fehlercode(e);
    }
    Ordnereintrag ein = eintrag_beginnen(name, liste);
    ein.zeit = filetime_aus(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    art_eintragen(ein, st, fd, name, ordner);
    // Every entry's identity, which the move compares before it acts; only a
    // regular file of several names takes part in the hard-link pass.
    ein.datei_id = st.stx_ino;
    ein.einzeln = !((st.stx_mode & S_IFMT) == S_IFREG && st.stx_nlink > 1);
    liste.eintraege.push_back(ein);
    return 0;
}

// The entries of a huge folder past its first ones: handed to helper
// threads in parts while the worker goes on listing, and appended to the
// listing in listing order at the end, so the result is the one a single
// thread gives. Where no thread can be started, the worker examines the
// parts itself at the end.
class GrosserOrdner {
  public:
    GrosserOrdner(int fd, dev_t geraet, std::size_t helfer) : fd_(fd), geraet_(geraet), helfer_(helfer) {}
    ~GrosserOrdner() { beenden_und_warten(); }

    void hinzu(const char* name, unsigned char typ) {
        if (!offen_) offen_ = std::make_unique<Teil>();
        offen_->namen.hinzu(name, typ);
        if (offen_->namen.anzahl() == GROSS_TEIL) abgeben();
    }

    // After the listing: examines with the helpers what is left and appends
    // every part to `liste`. The first failure in listing order comes back.
    uint32_t anhaengen(Ordnerliste& liste) {
        if (offen_) abgeben();
        beenden_und_warten();
        uint32_t code = 0;
        for (const auto& t : teile_) {
            const auto versatz = static_cast<uint32_t>(liste.namen.size());
            liste.namen.insert(liste.namen.end(), t->liste.namen.begin(), t->liste.namen.end());
            for (Ordnereintrag e : t->liste.eintraege) {
                e.name_start += versatz;
                liste.eintraege.push_back(e);
            }
            if (t->code != 0 && code == 0) code = t->code;
        }
        return code;
    }

  private:
    struct Teil {
        Namensammlung namen;
        Ordnerliste liste;
        uint32_t code = 0;
    };

    void abgeben() {
        {
            std::lock_guard<std::mutex> g(sperre_);
            teile_.push_back(std::move(offen_));
        }
        bedingung_.notify_one();
        if (faeden_.size() < helfer_) {
            try {
                faeden_.emplace_back([this] { helfen(); });
            } catch (...) {
                // the threads started, and the worker at the end, do its part
            }
        }
    }

    // Examines parts until none is left and the listing has ended.
    void helfen() {
        std::unique_lock<std::mutex> l(sperre_);
        for (;;) {
            bedingung_.wait(l, [this] { return naechster_ < teile_.size() || gelistet_; });
            if (naechster_ == teile_.size()) return;
            Teil& t = *teile_[naechster_++];
            l.unlock();
            for (std::size_t i = 0; i < t.namen.anzahl(); ++i) {
                uint32_t c = eintrag_lesen(fd_, geraet_, t.namen.name(i), t.namen.typ(i), t.liste);
                if (c != 0 && t.code == 0) t.code = c;
            }
            l.lock();
        }
    }

    void beenden_und_warten() {
        {
            std::lock_guard<std::mutex> g(sperre_);
            if (gelistet_) return;
            gelistet_ = true;
        }
        bedingung_.notify_all();
        helfen();
        for (std::thread& f : faeden_)
            f.join();
    }

    const int fd_;
    const dev_t geraet_;
    const std::size_t helfer_;    // the most helper threads to start
    std::unique_ptr<Teil> offen_; // the part being filled by the listing
    std::mutex sperre_;           // guards the three below
    std::condition_variable bedingung_;
    std::vector<std::unique_ptr<Teil>> teile_; // handed out, in listing order
    std::size_t naechster_ = 0;                // the first part not yet taken
    bool gelistet_ = false;                    // no part comes any more
    std::vector<std::thread> faeden_;
};

class LinuxLister final : public Lister {
  public:
    // `helfer`: the most threads a huge folder takes besides the worker.
    explicit LinuxLister(std::size_t helfer = GROSS_FAEDEN) : helfer_(helfer) {}

    uint32_t ordner_lesen(std::u16string_view pfad, std::byte* puffer, Ordnerliste& liste) override {
        thread_local std::string bytes;
        bytes.clear();
        utf16_zu_bytes_anhaengen(pfad, bytes);
        int fd = ordner_oeffnen(bytes);
        if (fd < 0) return linux_fehlercode(errno);
        uint32_t code = lesen(fd, puffer, liste);
        ::close(fd);
        return code;
    }

    void vorfuellen(void* von, std::size_t laenge) override {
        // The call takes whole pages: the range is widened to the pages
        // it touches, which lie in the same allocation, and whose contents
        // the call leaves as they are.
        static const uintptr_t seite = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t a = reinterpret_cast<uintptr_t>(von) & ~(seite - 1);
        const uintptr_t e = (reinterpret_cast<uintptr_t>(von) + laenge + seite - 1) & ~(seite - 1);
        // Before Linux 5.14 the call fails and the pages fault in as they are written.
        if (e > a) ::madvise(reinterpret_cast<void*>(a), e - a, MADV_POPULATE_WRITE);
    }

  private:
    uint32_t lesen(int fd, std::byte* puffer, Ordnerliste& liste) const {
        // The folder's own device, to tell mounts below it: the walk hands
        // on its parent's, which is the same, or else it is asked once.
        // fstat by its number takes no path, not even an empty one, and
        // costs a fifth less than statx(fd, "").
        if (!liste.geraet_bekannt) {
            struct stat eigen;
            if (::syscall(SYS_fstat, fd, &eigen) != 0) return linux_fehlercode(errno);
            liste.geraet = eigen.st_dev;
            liste.geraet_bekannt = true;
        }
        const dev_t geraet = static_cast<dev_t>(liste.geraet);
        uint32_t code = 0;
        // Past the first entries of a huge folder, the names go to helpers.
        std::optional<GrosserOrdner> rest;
        std::size_t gesehen = 0;
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, puffer, LESEPUFFER_GROESSE);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                return linux_fehlercode(errno);
            }
            for (long off = 0; off < n;) {
                auto* d = reinterpret_cast<LinuxDirent64*>(reinterpret_cast<char*>(puffer) + off);
                off += d->d_reclen;
                const char* name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (++gesehen > GROSS_AB) {
                    if (!rest) rest.emplace(fd, geraet, helfer_);
                    rest->hinzu(name, d->d_type);
                    continue;
                }
                uint32_t c = eintrag_lesen(fd, geraet, name, d->d_type, liste);
                if (c != 0 && code == 0) code = c;
            }
        }
        if (rest) {
            uint32_t c = rest->anhaengen(liste);
            if (c != 0 && code == 0) code = c;
        }
        return code;
    }

    const std::size_t helfer_;
};

} // namespace

uint32_t linux_fehlercode(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
        return FEHLER_ZUGRIFF;
    case ENOENT:
        return FEHLER_NICHT_GEFUNDEN;
    case ENOTDIR:
        return 267; // ERROR_DIRECTORY
    case ENAMETOOLONG:
        return 206; // ERROR_FILENAME_EXCED_RANGE
    default:
        return FEHLER_ALLGEMEIN;
    }
}

uint64_t filetime_aus(int64_t sek, uint32_t nsek) {
    // 1601-01-01 to 1970-01-01 is 11644473600 s.
    int64_t s = sek + 11644473600LL;
    if (s < 0) return 0;
    return static_cast<uint64_t>(s) * 10000000ULL + nsek / 100;
}

int ordner_oeffnen(const std::string& pfad) {
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
    if (pfad.size() < PATH_MAX) {
        int fd = ::open(pfad.c_str(), FLAGS);
        if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    }
    // Longer than the kernel takes at once: open it piece by piece, each
    // piece relative to the handle of the one before.
    std::size_t pos = 0;
    int fd = AT_FDCWD;
    if (!pfad.empty() && pfad[0] == '/') {
        fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        pos = 1;
    }
    while (pos < pfad.size()) {
        std::size_t ende = pfad.size();
        if (ende - pos >= PATH_MAX - 1) {
            ende = pfad.rfind('/', pos + PATH_MAX - 2);
            if (ende == std::string::npos || ende <= pos) {
                if (fd != AT_FDCWD) ::close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        std::string stueck = pfad.substr(pos, ende - pos);
        bool letztes = ende >= pfad.size();
        int neu = ::openat(fd, stueck.empty() ? "." : stueck.c_str(),
                           letztes ? FLAGS : (O_PATH | O_DIRECTORY | O_CLOEXEC));
        int fehler = errno;
        if (fd != AT_FDCWD) ::close(fd);
        if (neu < 0) {
            errno = fehler;
            return -1;
        }
        fd = neu;
        pos = ende + 1;
        if (letztes) return fd;
    }
    return fd;
}

Lister& datei_lister() {
    static LinuxLister l;
    return l;
}

std::unique_ptr<Lister> datei_lister_fuer(uint64_t arbeiter) {
    // The worker listing the folder is one of the walk's; the helpers may
    // take the places of the others.
    return std::make_unique<LinuxLister>(arbeiter < 2 ? 0 : std::min<uint64_t>(GROSS_FAEDEN, arbeiter - 1));
}
