#include <malloc.h>
#include <sys/resource.h>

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
