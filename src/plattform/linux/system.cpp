#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "kern/text.hpp"
#include "plattform/linux/linux.hpp"
#include "plattform/plattform.hpp"

void plattform_start() {
    // A fixed threshold keeps large arrays in their own mappings, so growing
    // them remaps pages instead of copying them (glibc would otherwise raise
    // the threshold after the first large free).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

std::optional<std::string> umgebung(const char* name) {
    const char* w = std::getenv(name);
    if (!w) return std::nullopt;
    std::string s(w);
    if (!ist_utf8(s)) return std::nullopt;
    return s;
}

unsigned prozessoren() {
    return std::thread::hardware_concurrency();
}

uint64_t jetzt_filetime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return filetime_aus(ts.tv_sec, static_cast<uint32_t>(ts.tv_nsec));
}

uint64_t spitzen_speicher() {
    rusage ru{};
    if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
    return static_cast<uint64_t>(ru.ru_maxrss) * 1024;
}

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
