// The Linux sources of the protection rules: environment, password
// database, user-dirs.dirs, the mount table and realpath.
#include "plattform/linux/schutz_linux.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "plattform/plattform.hpp"

namespace {

// Reads a whole file, also one of /proc whose size is not known beforehand.
std::optional<std::string> ganz_lesen(const std::string& pfad, std::size_t hoechstens) {
    int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string aus;
    char puffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return aus;
        }
        aus.append(puffer, static_cast<std::size_t>(n));
        if (aus.size() > hoechstens) {
            ::close(fd);
            return std::nullopt;
        }
    }
}

std::optional<std::string> regulaere_datei_lesen(const std::string& pfad) {
    // O_NONBLOCK above keeps a FIFO planted under the name from hanging us;
    // the file is small text, anything larger is not a user-dirs file.
    return ganz_lesen(pfad, 1 << 20);
}

std::optional<std::string> passwort_heim() {
    long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t n = groesse > 0 ? static_cast<std::size_t>(groesse) : 16384;
    for (int versuch = 0; versuch < 6; ++versuch, n *= 4) {
        std::unique_ptr<char[]> puffer(new char[n]);
        passwd pw{};
        passwd* treffer = nullptr;
        int e = ::getpwuid_r(::getuid(), &pw, puffer.get(), n, &treffer);
        if (e == ERANGE) continue;
        if (e != 0 || !treffer || !pw.pw_dir) return std::nullopt;
        return std::string(pw.pw_dir);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> einhaengepunkte_aus_mountinfo(std::string_view text) {
    std::vector<std::string> aus;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find('\n', i);
        if (e == std::string_view::npos) e = text.size();
        std::string_view zeile = text.substr(i, e - i);
        i = e + 1;
        // id, parent id, major:minor, root, mount point, ...
        std::size_t pos = 0;
        for (int feld = 0; feld < 4 && pos != std::string_view::npos; ++feld) {
            pos = zeile.find(' ', pos);
            if (pos != std::string_view::npos) ++pos;
        }
        if (pos == std::string_view::npos || pos >= zeile.size()) continue;
        std::size_t ende = zeile.find(' ', pos);
        std::string_view roh = zeile.substr(pos, ende == std::string_view::npos ? std::string_view::npos : ende - pos);
        std::string punkt;
        for (std::size_t k = 0; k < roh.size(); ++k) {
            auto oktal = [&](std::size_t j) { return j < roh.size() && roh[j] >= '0' && roh[j] <= '7'; };
            if (roh[k] == '\\' && oktal(k + 1) && oktal(k + 2) && oktal(k + 3)) {
                punkt.push_back(static_cast<char>(((roh[k + 1] - '0') << 6) | ((roh[k + 2] - '0') << 3) | (roh[k + 3] - '0')));
                k += 3;
            } else {
                punkt.push_back(roh[k]);
            }
        }
        if (!punkt.empty() && punkt[0] == '/') aus.push_back(std::move(punkt));
    }
    return aus;
}

std::vector<std::string> einhaengepunkte_lesen() {
    std::optional<std::string> text = ganz_lesen("/proc/self/mountinfo", std::size_t(64) << 20);
    if (!text) return {"/"};
    return einhaengepunkte_aus_mountinfo(*text);
}

std::optional<std::string> kanonischer_pfad(std::string_view pfad) {
    std::string p(pfad);
    if (p.empty() || p.find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(p.c_str(), nullptr), &std::free);
    if (!r) return std::nullopt;
    return std::string(r.get());
}

Schutzregeln schutzregeln_der_plattform() {
    Linuxquellen q;
    q.umgebung = [](const char* name) -> std::optional<std::string> {
        const char* w = std::getenv(name);
        if (!w) return std::nullopt;
        return std::string(w);
    };
    q.passwort_heim = passwort_heim;
    q.datei_lesen = regulaere_datei_lesen;
    q.einhaengepunkte = einhaengepunkte_lesen;
    q.kanonisch = kanonischer_pfad;
    return schutzregeln_bauen_linux(q);
}
