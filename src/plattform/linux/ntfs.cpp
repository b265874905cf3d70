// The NTFS fast mode on Linux: the device or image file under a whole NTFS
// mount, read raw (O_DIRECT where the file system allows it), and the
// elevated helper started through pkexec that sends its result over a pipe.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "mft/helfer.hpp"
#include "mft/treiber.hpp"
#include "plattform/linux/laufwerke.hpp"
#include "plattform/plattform.hpp"

namespace {

bool ntfs_typ(const std::string& typ) {
    return typ == "ntfs3" || typ == "ntfs" || typ == "fuseblk" || typ == "fuse" || typ == "fuse.ntfs-3g";
}

// Mounts whose device number is the block device they were made from, and
// which only root can make: a plain FUSE mount has a device number of its
// own and a source name chosen by whoever mounts it.
bool geraete_typ(const std::string& typ) {
    return typ == "ntfs3" || typ == "ntfs" || typ == "fuseblk";
}

// The bytes of an opened regular file or block device; 0 when unknown.
uint64_t quellgroesse(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size);
    uint64_t bytes = 0;
    if (S_ISBLK(st.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    return 0;
}

// Raw reads of one device or image; O_DIRECT first, buffered where the file
// system or the alignment refuses it.
class LinuxVolumen : public NtfsVolumen {
  public:
    LinuxVolumen(int direkt, int gepuffert)
        : direkt_(direkt), gepuffert_(gepuffert), groesse_(quellgroesse(gepuffert)) {}
    ~LinuxVolumen() override {
        if (direkt_ >= 0) ::close(direkt_);
        if (gepuffert_ >= 0) ::close(gepuffert_);
    }
    int64_t lesen(uint64_t offset, uint8_t* ziel, std::size_t n, std::string& fehler) override {
        // What the page cache holds already is taken from there (a warm
        // image reads at memory speed); the rest goes to the disk directly.
        if (aus_dem_cache(offset, ziel, n)) return static_cast<int64_t>(n);
        if (direkt_ >= 0) {
            const ssize_t r = ::pread(direkt_, ziel, n, static_cast<off_t>(offset));
            if (r >= 0) return r;
            if (errno != EINVAL) {
                fehler = std::strerror(errno);
                return -1;
            }
        }
        const ssize_t r = ::pread(gepuffert_, ziel, n, static_cast<off_t>(offset));
        if (r < 0) fehler = std::strerror(errno);
        return r;
    }
    uint64_t groesse() override { return groesse_; }
    std::optional<Volumendaten> volumendaten() override {
        Puffer p(4096);
        std::string fehler;
        if (lesen(0, p.data(), p.size(), fehler) < 512) return std::nullopt;
        return bootsektor_auswerten(Bytes(p.data(), 512));
    }

  private:
    bool aus_dem_cache(uint64_t offset, uint8_t* ziel, std::size_t n) {
        if (!cache_versuchen_) return false;
        iovec v{ziel, n};
        const ssize_t r = ::preadv2(gepuffert_, &v, 1, static_cast<off_t>(offset), RWF_NOWAIT);
        // A miss stops the tries: each one starts the kernel's readahead,
        // which would compete with the direct reads of a cold volume.
        if (r != static_cast<ssize_t>(n)) cache_versuchen_ = false;
        return r == static_cast<ssize_t>(n);
    }
    int direkt_;
    int gepuffert_;
    uint64_t groesse_;
    bool cache_versuchen_ = true;
};

bool alles_schreiben(int fd, const uint8_t* daten, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::write(fd, daten, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        daten += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}
bool senden(int fd, const std::vector<uint8_t>& b) {
    return alles_schreiben(fd, b.data(), b.size());
}

// The helper's progress onto the pipe. A write that fails means the main
// program closed the pipe: that cancels the read.
void stand_senden(int fd, Fortschritt& f, std::stop_token stopp) {
    stand_melden(f, stopp, [fd, &f](uint64_t gelesen, uint64_t gesamt) {
        if (senden(fd, rohr_stand(gelesen, gesamt))) return true;
        f.abbrechen.store(true);
        return false;
    });
}

// How long a child whose pipe is closed gets to end by itself, before each
// signal.
constexpr std::chrono::milliseconds KIND_FRIST{2000};

// Whether the child ended within KIND_FRIST; its status then in `status`.
bool binnen_frist_beendet(pid_t kind, int& status) {
    const auto ende = std::chrono::steady_clock::now() + KIND_FRIST;
    for (;;) {
        const pid_t r = ::waitpid(kind, &status, WNOHANG);
        if (r == kind || (r < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() >= ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Ends a child whose pipe is closed. The helper notices at its next progress
// write; pkexec still waiting at its password prompt writes nothing, so after
// a while it gets a signal (it runs with our real user id, so we may send it
// one; the helper itself, root once started, ends by the pipe).
void kind_beenden(pid_t kind, int& status) {
    if (binnen_frist_beendet(kind, status)) return;
    ::kill(kind, SIGTERM);
    if (binnen_frist_beendet(kind, status)) return;
    ::kill(kind, SIGKILL);
    while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
    }
}

Ergebnis<Helferlauf> helfer_warten(pid_t kind, int lesen, Fortschritt& fortschritt) {
    Rohrleser leser;
    std::vector<uint8_t> puffer(1 << 16);
    bool abgebrochen = false;
    bool zu_ende = false; // the helper closed its end: it is ending
    for (;;) {
        if (fortschritt.abbrechen.load()) {
            abgebrochen = true;
            break;
        }
        pollfd p{lesen, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        const ssize_t n = ::read(lesen, puffer.data(), puffer.size());
        if (n < 0 && errno == EINTR) continue;
        zu_ende = n == 0;
        if (n <= 0) break;
        if (!leser.nehmen(Bytes(puffer.data(), static_cast<std::size_t>(n)))) break;
        if (leser.stand) {
            fortschritt.gelesen.store(leser.stand->first);
            fortschritt.gesamt.store(leser.stand->second);
        }
    }
    // Closing the pipe stops the helper at its next progress write.
    ::close(lesen);
    int status = 0;
    if (zu_ende) {
        while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        kind_beenden(kind, status);
    }
    if (abgebrochen) return Ergebnis<Helferlauf>::fehlschlag("abgebrochen");
    Helferlauf lauf;
    lauf.code = WIFEXITED(status) ? WEXITSTATUS(status) : HELFER_FEHLER;
    // pkexec's own answer when the user dismissed the prompt.
    if (lauf.code == 126) return Ergebnis<Helferlauf>::fehlschlag("abgelehnt");
    if (lauf.code == HELFER_OK && (!leser.fertig || leser.fehler || leser.kaputt)) lauf.code = HELFER_FEHLER;
    lauf.ergebnis = std::move(leser.ergebnis);
    return Ergebnis<Helferlauf>(std::move(lauf));
}

// Reads the MFT from an opened regular file or block device, which it takes
// over.
Ergebnis<MftTabelle> mft_lesen_aus(int gepuffert, Fortschritt& fortschritt) {
    // The same file once more for the reads past the page cache, opened
    // through the descriptor so it cannot be another file by now.
    const std::string selbst = "/proc/self/fd/" + std::to_string(gepuffert);
    const int direkt = ::open(selbst.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
    LinuxVolumen volumen(direkt, gepuffert);
    return mft_lesen_mit(volumen, fortschritt, mft_wahl_aus_umgebung());
}

// The device the root helper may read, opened; -1 when it may not. Only a
// block device (a loop device counts) that is the source of a mounted NTFS
// volume whose device number is its own, with an NTFS boot sector. The
// helper runs as root: a FUSE mount's source is a name its maker chose, so
// such a mount never counts, and every check is made on what was opened.
int helfer_geraet_oeffnen(const std::string& pfad) {
    std::vector<dev_t> geraete;
    for (const Einhaengung& e : einhaengungen_lesen())
        if (e.quelle == pfad && e.wurzel == "/" && geraete_typ(e.typ))
            geraete.push_back(makedev(e.major, e.minor));
    if (geraete.empty()) return -1;
    // Not blocking while it may still be a FIFO or a terminal; once it is
    // known to be the device, it reads like any other.
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    Puffer boot(4096);
    const bool ok = ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) &&
                    std::find(geraete.begin(), geraete.end(), st.st_rdev) != geraete.end() &&
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                    ::pread(fd, boot.data(), 512, 0) == 512 && bootsektor_auswerten(Bytes(boot.data(), 512));
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::optional<std::string> ntfs_quelle(std::string_view wurzel) {
    std::optional<std::string> quelle;
    // The last mount at that point is the one seen there.
    for (const Einhaengung& e : einhaengungen_lesen())
        if (e.ziel == wurzel)
            quelle = (e.wurzel == "/" && ntfs_typ(e.typ) && !e.quelle.empty() && e.quelle[0] == '/')
                         ? std::optional<std::string>(e.quelle)
                         : std::nullopt;
    return quelle;
}

bool ntfs_lesbar(const std::string& quelle) {
    if (::geteuid() == 0) return true;
    const int fd = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool schnell_ohne_nachfrage() {
    if (::geteuid() == 0) return true;
    bool eine = false;
    for (const Einhaengung& e : einhaengungen_lesen()) {
        if (e.wurzel != "/" || !ntfs_typ(e.typ) || e.quelle.empty() || e.quelle[0] != '/') continue;
        if (!ntfs_lesbar(e.quelle)) return false;
        eine = true;
    }
    return eine;
}

Ergebnis<MftTabelle> mft_lesen(const std::string& quelle, Fortschritt& fortschritt) {
    using E = Ergebnis<MftTabelle>;
    const int gepuffert = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (gepuffert < 0) {
        if (errno == EACCES || errno == EPERM) return E::fehlschlag("admin");
        return E::fehlschlag(std::string("laufwerk:") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(gepuffert, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        ::close(gepuffert);
        return E::fehlschlag("kein_ntfs");
    }
    return mft_lesen_aus(gepuffert, fortschritt);
}

std::vector<std::string> heber_standard() {
    return {"pkexec"};
}

std::string programmpfad() {
    char puffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", puffer, sizeof puffer - 1);
    if (n <= 0) return {};
    return std::string(puffer, static_cast<std::size_t>(n));
}

// No files: the helper's progress and result travel over its pipe, never
// through a folder a root process would write into.
Ergebnis<std::shared_ptr<Helferdateien>> helferdateien_anlegen(uint64_t) {
    return std::shared_ptr<Helferdateien>();
}

Ergebnis<Helferlauf> helfer_starten(const std::string& quelle, const std::string& programm,
                                    const std::vector<std::string>& heber, std::uintptr_t,
                                    Fortschritt& fortschritt, const Helferdateien*) {
    if (programm.empty() || programm[0] != '/') return Ergebnis<Helferlauf>::fehlschlag("programmpfad");
    std::vector<std::string> args = heber;
    args.insert(args.end(), {programm, "--mft-helfer", quelle});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return Ergebnis<Helferlauf>::fehlschlag(std::strerror(errno));
    const pid_t kind = ::fork();
    if (kind < 0) {
        const int e = errno;
        ::close(rohr[0]);
        ::close(rohr[1]);
        return Ergebnis<Helferlauf>::fehlschlag(std::strerror(e));
    }
    if (kind == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(rohr[1], STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(rohr[1]);
    return helfer_warten(kind, rohr[0], fortschritt);
}

int mft_helfer(const std::vector<std::string>& a) {
    // The helper runs as root and must not read whatever a caller names.
    if (a.size() < 3 || a[2].empty() || a[2][0] != '/') return HELFER_ARGUMENTE;
    const int geraet = helfer_geraet_oeffnen(a[2]);
    if (geraet < 0) return HELFER_ARGUMENTE;
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = STDOUT_FILENO;
    Fortschritt f;
    Ergebnis<MftTabelle> t = Ergebnis<MftTabelle>::fehlschlag("");
    {
        // Stopped and joined when the read ends, however it ends.
        std::jthread stand([&](std::stop_token stopp) { stand_senden(fd, f, stopp); });
        t = mft_lesen_aus(geraet, f);
    }
    if (!t) {
        senden(fd, rohr_fehler(t.fehler()));
        return t.fehler() == "abgebrochen" ? HELFER_GESTOPPT : HELFER_FEHLER;
    }
    const std::vector<uint8_t> ergebnis = helferdatei_schreiben(t.wert());
    // The last numbers, so the main program's progress ends complete.
    if (!senden(fd, rohr_stand(f.gelesen.load(), f.gesamt.load()))) return HELFER_FEHLER;
    if (!senden(fd, rohr_ergebnis_kopf(ergebnis.size())) || !senden(fd, ergebnis)) return HELFER_FEHLER;
    return HELFER_OK;
}
