// quarn-bench walk DIR [--flach] [--schutz] [--schnell]
#include <cstdio>
#include <map>

#include "bench.hpp"
#include "plattform/plattform.hpp"

int walk_schnell(const std::vector<std::string>& a); // mft.cpp

static int walk(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench walk DIR [--flach] [--schutz] [--schnell]\n");
        return 2;
    }
    if (schalter(a, "--schnell")) return walk_schnell(a);
    Fortschritt fs;
    const bool schutz = schalter(a, "--schutz");
    const Schutzregeln leer;
    const Schutzregeln& regeln = schutz ? SCHUTZREGELN() : leer;
    double t0 = sekunden_jetzt();
    auto e = normal_suchen(a[0], !schalter(a, "--flach"), fs, regeln);
    double t1 = sekunden_jetzt();
    if (!e) {
        std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
        return 1;
    }
    const Baum& b = e.wert();
    // Outside the timed walk: a tree that breaks an invariant is no result.
    double p0 = sekunden_jetzt();
    const std::string verletzt = baum_pruefen(b);
    double p1 = sekunden_jetzt();
    if (!verletzt.empty()) {
        std::fprintf(stderr, "quarn-bench walk: the tree breaks an invariant: %s\n", verletzt.c_str());
        return 1;
    }
    uint64_t ordner = 0;
    for (std::size_t i = 1; i < b.knoten.size(); ++i)
        ordner += (b.knoten[i].flags & (ORDNER | VERWEIS)) == ORDNER;
    const Knoten& w = b.knoten[0];
    std::string zusatz;
    if (schutz) {
        // The marking again, alone, to show its share of the finishing; it
        // writes every reason and mark afresh, so the tree stays the same.
        double m0 = sekunden_jetzt();
        schutz_markieren(e.wert(), regeln);
        double m1 = sekunden_jetzt();
        // Every stored reason is listed, also those no node has.
        uint64_t anzahl[256] = {};
        for (std::size_t i = 0; i < b.knoten.size(); ++i)
            ++anzahl[b.knoten[i].schutzgrund];
        zusatz = ",\"schutz\":{";
        for (unsigned g = 0; g <= SCHUTZ_WINDOWSRESTE; ++g)
            zusatz += (g ? ",\"" : "\"") + std::string(schutzgrund_name(static_cast<uint8_t>(g))) +
                      "\":" + std::to_string(anzahl[g]);
        zusatz += "},\"wurzel_schutz\":\"" + std::string(schutzgrund_name(schutz_fuer_knoten(b.knoten, 0))) +
                  "\",\"schutz_sekunden\":" + std::to_string(m1 - m0);
    }
    std::printf(
        "{\"dateien\":%u,\"ordner\":%llu,\"bytes\":%llu,\"belegt\":%llu,\"gesperrt\":%u,\"knoten\":%zu,"
        "\"sekunden\":%.6f,\"pruefen_sekunden\":%.6f,\"rss_bytes\":%llu%s}\n",
        w.dateien, (unsigned long long)ordner, (unsigned long long)w.groesse, (unsigned long long)w.belegt,
        b.gesperrt, b.knoten.size(), t1 - t0, p1 - p0, (unsigned long long)spitzen_speicher(),
        zusatz.c_str());
    return 0;
}

static Anmeldung anmeldung("walk", walk);
