// quarn-bench walk DIR [--flach] [--schutz] [--schnell] [--abschluss N]
//
// --abschluss N: the finishing step again, N times, on the walked tree taken
// back to its raw form (each folder's own values, the finishing's fields
// cleared), timed alone; each result must equal the walked tree.
#include <algorithm>
#include <cstdio>
#include <map>

#include "bench.hpp"
#include "kern/abschluss.hpp"
#include "plattform/plattform.hpp"

int walk_schnell(const std::vector<std::string>& a); // mft.cpp

// The raw tree the finishing step made `fertig` from: folder totals less
// what their children added (nothing saturates on a real tree), the chains,
// kinds, reasons and marks cleared. A folder's time stays its newest: the
// step takes the maximum, so the result is the same.
static Baum roh_von(const Baum& fertig) {
    Baum roh = fertig;
    Knoten* k = roh.knoten.data();
    for (std::size_t i = 1; i < roh.knoten.size(); ++i) {
        const Knoten& c = fertig.knoten[i];
        Knoten& p = k[c.eltern];
        p.groesse -= wirksame_groesse(c);
        p.belegt -= wirksam_belegt(c);
        p.dateien -= c.dateien;
    }
    for (std::size_t i = 0; i < roh.knoten.size(); ++i) {
        k[i].erstes_kind = k[i].naechster = 0;
        k[i].schutzgrund = 0;
        k[i].flags &= static_cast<uint16_t>(~ENTHAELT);
        if (!(k[i].flags & ORDNER)) k[i].art = 0;
    }
    return roh;
}

static bool gleich(const Knoten& a, const Knoten& b) {
    return a.groesse == b.groesse && a.belegt == b.belegt && a.zeit == b.zeit && a.kennung == b.kennung &&
           a.eltern == b.eltern && a.erstes_kind == b.erstes_kind && a.naechster == b.naechster &&
           a.name_start == b.name_start && a.dateien == b.dateien && a.name_laenge == b.name_laenge &&
           a.flags == b.flags && a.art == b.art && a.schutzgrund == b.schutzgrund;
}

// Best and worst seconds of `runden` finishings, or a negative best when a
// result differs from the walked tree.
static std::pair<double, double> abschluss_messen(const Baum& fertig, const Schutzregeln& regeln,
                                                  int runden) {
    const Baum roh = roh_von(fertig);
    // The depths the walk hands over with its tree.
    Feld<uint8_t> tiefen;
    tiefen.resize(roh.knoten.size(), 0);
    for (std::size_t i = 1; i < roh.knoten.size(); ++i) {
        const uint8_t d = tiefen[roh.knoten[i].eltern];
        tiefen[i] = d == 255 ? 255 : static_cast<uint8_t>(d + 1);
    }
    double best = 1e9, schlecht = 0;
    for (int r = 0; r < runden; ++r) {
        Baum b = roh;
        Feld<uint8_t> tiefe = tiefen;
        double t0 = sekunden_jetzt();
        baum_abschliessen(b, regeln, &tiefe, true);
        double t = sekunden_jetzt() - t0;
        for (std::size_t i = 0; i < b.knoten.size(); ++i)
            if (!gleich(b.knoten[i], fertig.knoten[i])) return {-1, static_cast<double>(i)};
        best = std::min(best, t);
        schlecht = std::max(schlecht, t);
    }
    return {best, schlecht};
}

// The marking again, alone, to show its share of the finishing, and the
// count of every stored reason, also those no node has; as the fields added
// to the walk's line. The marking writes every reason and mark afresh, so
// the tree stays the same.
static std::string schutz_messen(Baum& b, const Schutzregeln& regeln) {
    double m0 = sekunden_jetzt();
    schutz_markieren(b, regeln);
    double m1 = sekunden_jetzt();
    uint64_t anzahl[256] = {};
    for (std::size_t i = 0; i < b.knoten.size(); ++i)
        ++anzahl[b.knoten[i].schutzgrund];
    std::string zusatz = ",\"schutz\":{";
    for (unsigned g = 0; g <= SCHUTZ_WINDOWSRESTE; ++g)
        zusatz += (g ? ",\"" : "\"") + std::string(schutzgrund_name(static_cast<uint8_t>(g))) +
                  "\":" + std::to_string(anzahl[g]);
    zusatz += "},\"wurzel_schutz\":\"" + std::string(schutzgrund_name(schutz_fuer_knoten(b.knoten, 0))) +
              "\",\"schutz_sekunden\":" + std::to_string(m1 - m0);
    return zusatz;
}

static int walk(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr,
                     "usage: quarn-bench walk DIR [--flach] [--schutz] [--schnell] [--abschluss N]\n");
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
    std::string zusatz = schutz ? schutz_messen(e.wert(), regeln) : "";
    // The peak of the walk itself, before the copies the measurement makes.
    const unsigned long long spitze = spitzen_speicher();
    if (const std::string* runden = option(a, "--abschluss")) {
        auto [best, schlecht] = abschluss_messen(b, regeln, std::max(1, std::atoi(runden->c_str())));
        if (best < 0) {
            std::fprintf(stderr, "quarn-bench walk: finishing again gives another node %.0f\n", schlecht);
            return 1;
        }
        zusatz += ",\"abschluss_sekunden\":" + std::to_string(best) +
                  ",\"abschluss_bis\":" + std::to_string(schlecht);
    }
    std::printf(
        "{\"dateien\":%u,\"ordner\":%llu,\"bytes\":%llu,\"belegt\":%llu,\"gesperrt\":%u,\"knoten\":%zu,"
        "\"sekunden\":%.6f,\"pruefen_sekunden\":%.6f,\"rss_bytes\":%llu%s}\n",
        w.dateien, (unsigned long long)ordner, (unsigned long long)w.groesse, (unsigned long long)w.belegt,
        b.gesperrt, b.knoten.size(), t1 - t0, p1 - p0, spitze, zusatz.c_str());
    return 0;
}

static Anmeldung anmeldung("walk", walk);
