// quarn-bench arten DIR [--runden N]
// Times the kinds step of the finishing over every file name of a scanned
// tree, beside the step-by-step form of the same decision as the peer.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench.hpp"
#include "kern/typen.hpp"
#include "plattform/plattform.hpp"

namespace {

template <class F> double bestzeit(int runden, F&& f) {
    double best = 1e300;
    for (int r = 0; r < runden; ++r) {
        double t0 = sekunden_jetzt();
        f();
        best = std::min(best, sekunden_jetzt() - t0);
    }
    return best;
}

struct Artzeiten {
    double schnell = 0, nur_lesen = 0, schrittweise = 0;
    // What the passes read and decided, so that none is optimised away and
    // the two forms can be compared.
    uint64_t leer = 0, summe = 0, verschieden = 0;
};

// The three passes over every file name of `b`, best of `runden` each; the
// first sets the kinds the step-by-step form is compared against.
Artzeiten arten_messen(Baum& b, int runden) {
    Knoten* k = b.knoten.data();
    const std::size_t n = b.knoten.size();
    Artzeiten z;
    // The loop of the finishing step's first step, on one thread (the step
    // itself spreads it over several).
    z.schnell = bestzeit(runden, [&] {
        for (std::size_t i = 0; i < n; ++i)
            if (!(k[i].flags & ORDNER)) k[i].art = art_aus_name(b.name_von(static_cast<uint32_t>(i)));
    });
    // The floor: the same pass over nodes and names, deciding nothing.
    z.nur_lesen = bestzeit(runden, [&] {
        for (std::size_t i = 0; i < n; ++i)
            if (!(k[i].flags & ORDNER)) {
                std::u16string_view name = b.name_von(static_cast<uint32_t>(i));
                z.leer += name.empty() ? 0 : name.back();
            }
    });
    z.schrittweise = bestzeit(runden, [&] {
        z.summe = z.verschieden = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!(k[i].flags & ORDNER)) {
                uint8_t art = art_aus_name_schrittweise(b.name_von(static_cast<uint32_t>(i)));
                z.summe += art;
                z.verschieden += art != k[i].art;
            }
    });
    return z;
}

int arten(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench arten DIR [--runden N]\n");
        return 2;
    }
    int runden = 5;
    if (const std::string* r = option(a, "--runden")) runden = std::max(1, std::stoi(*r));
    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(a[0], true, fs, regeln);
    if (!e) {
        std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
        return 1;
    }
    Baum& b = e.wert();
    Knoten* k = b.knoten.data();
    const std::size_t n = b.knoten.size();
    std::size_t dateien = 0;
    for (std::size_t i = 0; i < n; ++i)
        dateien += !(k[i].flags & ORDNER);
    if (dateien == 0) {
        std::printf("{\"fehler\":\"keine Dateien\"}\n");
        return 1;
    }

    const Artzeiten z = arten_messen(b, runden);
    uint64_t je_art[9] = {};
    for (std::size_t i = 0; i < n; ++i)
        if (!(k[i].flags & ORDNER)) ++je_art[k[i].art < 9 ? k[i].art : 0];

    std::printf(
        "{\"dateien\":%zu,\"knoten\":%zu,\"runden\":%d,\"sekunden\":%.6f,\"ns_je_name\":%.2f,"
        "\"schrittweise_sekunden\":%.6f,\"schrittweise_ns_je_name\":%.2f,\"verhaeltnis\":%.2f,"
        "\"nur_lesen_ns_je_name\":%.2f,\"pruef\":%llu,\"abweichungen\":%llu,\"summe\":%llu,\"je_art\":[",
        dateien, n, runden, z.schnell, z.schnell * 1e9 / double(dateien), z.schrittweise,
        z.schrittweise * 1e9 / double(dateien), z.schrittweise / z.schnell,
        z.nur_lesen * 1e9 / double(dateien), (unsigned long long)z.leer, (unsigned long long)z.verschieden,
        (unsigned long long)z.summe);
    for (int i = 1; i <= 8; ++i)
        std::printf("%s%llu", i > 1 ? "," : "", (unsigned long long)je_art[i]);
    std::printf("]}\n");
    return z.verschieden == 0 ? 0 : 1;
}

Anmeldung anmeldung("arten", arten);

} // namespace
