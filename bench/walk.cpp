// quarn-bench walk DIR [--flach]
#include <cstdio>

#include "bench.hpp"
#include "plattform/plattform.hpp"

static int walk(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench walk DIR [--flach]\n");
        return 2;
    }
    Fortschritt fs;
    Schutzregeln regeln;
    double t0 = sekunden_jetzt();
    auto e = normal_suchen(a[0], !schalter(a, "--flach"), fs, regeln);
    double t1 = sekunden_jetzt();
    if (!e) {
        std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
        return 1;
    }
    const Baum& b = e.wert();
    uint64_t ordner = 0;
    for (std::size_t i = 1; i < b.knoten.size(); ++i) ordner += (b.knoten[i].flags & (ORDNER | VERWEIS)) == ORDNER;
    const Knoten& w = b.knoten[0];
    std::printf("{\"dateien\":%u,\"ordner\":%llu,\"bytes\":%llu,\"belegt\":%llu,\"gesperrt\":%u,\"knoten\":%zu,"
                "\"sekunden\":%.6f,\"rss_bytes\":%llu}\n",
                w.dateien, (unsigned long long)ordner, (unsigned long long)w.groesse, (unsigned long long)w.belegt,
                b.gesperrt, b.knoten.size(), t1 - t0, (unsigned long long)spitzen_speicher());
    return 0;
}

static Anmeldung anmeldung("walk", walk);
