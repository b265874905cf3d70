// The NTFS fast mode on Linux: the device or image file under a whole NTFS
// mount, read raw (O_DIRECT where the file system allows it), and the
// elevated helper started through pkexec that sends its result over a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "mft/helfer.hpp"
#include "mft/treiber.hpp"
#include "plattform/linux/laufwerke.hpp"
#include "plattform/plattform.hpp"

namespace {

std::string mountinfo_text() {
    std::ifstream f("/proc/self/mountinfo");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool ntfs_typ(const std::string& typ) {
    return typ == "ntfs3" || typ == "ntfs" || typ == "fuseblk" || typ == "fuse" || typ == "fuse.ntfs-3g";
}

// Raw reads of one device or image; O_DIRECT first, buffered where the file
// system or the alignment refuses it.
class LinuxVolumen : public NtfsVolumen {
  public:
    LinuxVolumen(int direkt, int gepuffert) : direkt_(direkt), gepuffert_(gepuffert) {}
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
    bool cache_versuchen_ = true;
};

MftWahl wahl_aus_umgebung() {
    MftWahl w;
    w.methode = umgebung("QUARN_MFT");
    w.faeden = umgebung("QUARN_MFT_THREADS");
    w.prozessoren = prozessoren();
    return w;
}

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

// The helper's progress: every 150 ms onto the pipe. A write that fails means
// the main program closed the pipe: that cancels the read.
void stand_senden(int fd, Fortschritt& f, std::atomic<bool>& stopp, std::mutex& rohr) {
    while (!stopp.load()) {
        {
            std::lock_guard<std::mutex> g(rohr);
            if (!senden(fd, rohr_stand(f.gelesen.load(), f.gesamt.load()))) {
                f.abbrechen.store(true);
                return;
            }
        }
        for (int i = 0; i < 15 && !stopp.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Ergebnis<Helferlauf> helfer_warten(pid_t kind, int lesen, Fortschritt& fortschritt) {
    Rohrleser leser;
    std::vector<uint8_t> puffer(1 << 16);
    bool abgebrochen = false;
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
    while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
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

} // namespace

std::optional<std::string> ntfs_quelle(std::string_view wurzel) {
    std::optional<std::string> quelle;
    // The last mount at that point is the one seen there.
    for (const Einhaengung& e : mountinfo_lesen(mountinfo_text()))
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
    for (const Einhaengung& e : mountinfo_lesen(mountinfo_text())) {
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
    const int direkt = ::open(quelle.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECT);
    LinuxVolumen volumen(direkt, gepuffert);
    return mft_lesen_mit(volumen, fortschritt, wahl_aus_umgebung());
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
    // Only the source of a mounted NTFS volume: the helper runs as root and
    // must not read whatever device a caller names.
    if (a.size() < 3 || a[2].empty() || a[2][0] != '/') return HELFER_ARGUMENTE;
    bool gemountet = false;
    for (const Einhaengung& e : mountinfo_lesen(mountinfo_text()))
        gemountet |= e.quelle == a[2] && e.wurzel == "/" && ntfs_typ(e.typ);
    if (!gemountet) return HELFER_ARGUMENTE;
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = STDOUT_FILENO;
    Fortschritt f;
    std::atomic<bool> stopp{false};
    std::mutex rohr;
    std::thread stand([&] { stand_senden(fd, f, stopp, rohr); });
    auto t = mft_lesen(a[2], f);
    stopp.store(true);
    stand.join();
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
