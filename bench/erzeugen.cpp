// quarn-bench erzeugen DIR [--eintraege N] [--dateien-je-ordner K] [--tiefe T]
// Makes a synthetic tree: about K files a folder, folders up to depth T,
// N entries in all. Most files are sized without data blocks so that the tree
// is quick to make; every tenth holds real bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "bench.hpp"

namespace {

// Plans the folder paths in memory, creates them on one thread and then lets a pool fill them with
// files. Names and sizes derive from mischen over folder and file indices, not from a random
// source, so equal arguments plan an equal tree. The workers only read the finished plan and share
// two atomic counters, one handing out folders and one counting the files opened.
const char* ENDUNGEN[] = {"txt", "jpg", "mp4", "dll",  "exe", "zip",
                          "pdf", "mp3", "dat", "json", "cpp", "png"};

// Spreads neighbouring indices over all 64 bits, so that remainders and shifted parts of the
// result vary from file to file.
uint64_t mischen(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

struct Ordner {
    std::string pfad;
    int tiefe;
};

// The folders breadth first, the root first, with a fan-out that reaches
// about `eintraege` entries of `je` files a folder within the depth.
std::vector<Ordner> ordner_planen(const std::string& wurzel, uint64_t eintraege, uint64_t je, int tiefe) {
    uint64_t ordner_ziel = eintraege / (je + 1);
    if (ordner_ziel < 1) ordner_ziel = 1;
    uint64_t faecher = 2;
    for (;; ++faecher) {
        uint64_t summe = 0, ebene = 1;
        for (int t = 1; t <= tiefe; ++t) {
            ebene *= faecher;
            summe += ebene;
        }
        if (summe >= ordner_ziel) break;
    }
    std::vector<Ordner> plan;
    plan.reserve(ordner_ziel + 1);
    plan.push_back({wurzel, 0});
    for (std::size_t i = 0; i < plan.size() && plan.size() < ordner_ziel; ++i) {
        if (plan[i].tiefe >= tiefe) continue;
        uint64_t n = faecher + mischen(i) % 3 - 1;
        for (uint64_t k = 0; k < n && plan.size() < ordner_ziel; ++k)
            plan.push_back({plan[i].pfad + "/ordner_" + std::to_string(k), plan[i].tiefe + 1});
    }
    return plan;
}

// Folder `i`'s share of the files: most sized without data blocks, every
// tenth with real bytes. Returns how many were made.
uint64_t dateien_fuellen(const std::vector<Ordner>& plan, std::size_t i, uint64_t dateien_gesamt,
                         const char (&daten)[4096]) {
    uint64_t gemacht = 0;
    uint64_t anzahl = dateien_gesamt / plan.size() + (i < dateien_gesamt % plan.size() ? 1 : 0);
    for (uint64_t k = 0; k < anzahl; ++k) {
        uint64_t z = mischen(i * 1000003 + k);
        std::string p = plan[i].pfad + "/datei_" + std::to_string(k) + "." + ENDUNGEN[z % 12];
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        uint64_t groesse = (z >> 8) % 1000000;
        if (z % 10 == 0) {
            if (::write(fd, daten, (z >> 20) % sizeof daten) < 0) {
            }
        } else if (::ftruncate(fd, static_cast<off_t>(groesse)) != 0) {
        }
        ::close(fd);
        ++gemacht;
    }
    return gemacht;
}

// The planned folders' files on a pool of threads; how many were made.
uint64_t dateien_machen(const std::vector<Ordner>& plan, uint64_t dateien_gesamt) {
    std::atomic<std::size_t> naechster{0};
    std::atomic<uint64_t> gemacht{0};
    char daten[4096];
    for (std::size_t i = 0; i < sizeof daten; ++i)
        daten[i] = static_cast<char>('a' + i % 26);
    auto arbeit = [&] {
        for (;;) {
            std::size_t i = naechster.fetch_add(1);
            if (i >= plan.size()) return;
            gemacht.fetch_add(dateien_fuellen(plan, i, dateien_gesamt, daten));
        }
    };
    std::vector<std::thread> pool;
    unsigned n = std::thread::hardware_concurrency();
    for (unsigned t = 0; t < (n ? n : 8); ++t)
        pool.emplace_back(arbeit);
    for (auto& t : pool)
        t.join();
    return gemacht.load();
}

int erzeugen(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr,
                     "usage: quarn-bench erzeugen DIR [--eintraege N] [--dateien-je-ordner K] [--tiefe T]\n");
        return 2;
    }
    uint64_t eintraege = 1000000, je = 10;
    int tiefe = 6;
    if (auto* o = option(a, "--eintraege")) eintraege = std::stoull(*o);
    if (auto* o = option(a, "--dateien-je-ordner")) je = std::stoull(*o);
    if (auto* o = option(a, "--tiefe")) tiefe = std::stoi(*o);
    if (tiefe < 1 || je < 1) {
        std::fprintf(stderr, "erzeugen: --tiefe and --dateien-je-ordner must be at least 1\n");
        return 2;
    }
    const std::string wurzel = a[0];
    ::mkdir(wurzel.c_str(), 0755);

    const std::vector<Ordner> plan = ordner_planen(wurzel, eintraege, je, tiefe);
    uint64_t dateien_gesamt = eintraege > plan.size() ? eintraege - (plan.size() - 1) : 0;
    for (std::size_t i = 1; i < plan.size(); ++i)
        ::mkdir(plan[i].pfad.c_str(), 0755);
    const uint64_t gemacht = dateien_machen(plan, dateien_gesamt);
    std::printf("{\"ordner\":%zu,\"dateien\":%llu}\n", plan.size() - 1, (unsigned long long)gemacht);
    return 0;
}

Anmeldung anmeldung("erzeugen", erzeugen);

} // namespace
