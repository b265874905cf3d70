// quarn-bench kinder DIR [--id N] [--sortierung S] [--runden R] [--antwort]
// quarn-bench groesste DIR [--art A] [--alt] [--alle] [--runden R] [--antwort]
// quarn-bench kacheln DIR --breite W --hoehe H [--id N] [--runden R] [--antwort]
//                         [--hierarchie DATEI]
// quarn-bench kacheln-flach DATEI --breite W --hoehe H [--runden R]
// quarn-bench kacheln-hierarchie DATEI --breite W --hoehe H [--runden R]
// Scans DIR once with the real walk, then runs one view on the tree, several
// rounds; prints one JSON line of timings (the best round and the median),
// or with --antwort the view's exact answer instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bench.hpp"
#include "kern/groesste.hpp"
#include "kern/json.hpp"
#include "kern/kachel.hpp"
#include "kern/kinder.hpp"
#include "kern/klein.hpp"
#include "kern/text.hpp"
#include "kern/typen.hpp"
#include "kern/zeilen.hpp"
#include "plattform/plattform.hpp"

namespace {

// Result of one measurement, in seconds: the fastest round and the middle one. Both come from the
// same sorted list in messen, so beste is at most median.
struct Zeiten {
    double beste = 0, median = 0;
};

// Runs f runden times and times each call on its own. runden must be at least 1, because front()
// on an empty list is undefined; the callers here get that from runden_aus or from a max with 1.
// Work that f leaves in captured variables survives, so callers read sizes and results of the last
// round afterwards.
Zeiten messen(int runden, const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < runden; ++i) {
        double t0 = sekunden_jetzt();
        f();
        t.push_back(sekunden_jetzt() - t0);
    }
    std::sort(t.begin(), t.end());
    // With an odd count this index is the true median: 7 rounds give t[3], three faster and three
    // slower. With an even count it is the upper of the two middle values, so 2 rounds give t[1],
    // the slower one.
    return {t.front(), t[t.size() / 2]};
}

// A given --runden is raised to at least 1, so "--runden 0" still runs one round and messen has a
// time to return. Text that is no number makes std::stoi throw. The default is returned as it
// stands and must itself be positive.
int runden_aus(const std::vector<std::string>& a, int vorgabe) {
    if (auto* o = option(a, "--runden")) return std::max(1, std::stoi(*o));
    return vorgabe;
}

// The scanned tree together with the time the scan took, so that a view can report scan_s beside
// its own figures.
struct Gescannt {
    Baum baum;
    double sekunden = 0;
};

// Fills g and returns true, or prints the error as a JSON line on stdout and returns false;
// callers then just return 1 without a second message. The clock stops before the result is looked
// at, so neither printing nor moving the tree counts as scan time.
bool scannen(const std::string& ziel, Gescannt& g) {
    Fortschritt fs;
    double t0 = sekunden_jetzt();
    auto e = normal_suchen(ziel, true, fs, SCHUTZREGELN());
    g.sekunden = sekunden_jetzt() - t0;
    if (!e) {
        std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
        return false;
    }
    // Moved, not copied: the node list can be large, and e is not used again.
    g.baum = std::move(e.wert());
    return true;
}

// Adds one nested object under name, so j must have an object open at the call. The times are
// written in seconds, as the _s endings say.
void zeiten_schreiben(JsonText& j, std::string_view name, const Zeiten& z) {
    j.schluessel(name).objekt_auf();
    j.schluessel("beste_s").zahl_f64(z.beste);
    j.schluessel("median_s").zahl_f64(z.median);
    j.objekt_zu();
}

// The view points into the string held by o, so that optional must outlive the use of the result.
// The conversion is written out to keep "no order given" as nullopt instead of an empty string.
std::optional<std::string_view> sicht(const std::optional<std::string>& o) {
    return o ? std::optional<std::string_view>(*o) : std::nullopt;
}

// Our answer in each order asked for (all four without one), timed and
// written to `j`; the times by the order's name.
std::map<std::string, Zeiten> kinder_messen(JsonText& j, const Baum& baum, uint32_t id, const std::string* s,
                                            int runden) {
    std::vector<std::optional<std::string>> ordnungen;
    // A nullopt entry asks for the answer without an order; its times appear under "gespeichert".
    // An order given by the user replaces the whole list, so the result map then holds that one
    // name.
    if (s)
        ordnungen.push_back(*s);
    else
        ordnungen = {std::nullopt, "name", "zeit", "dateien"};
    // Overwritten in each round and for each order, so antwort_bytes describes the last order
    // measured ("dateien" when all four run). A refused answer counts as 0 bytes.
    std::size_t bytes = 0;
    std::map<std::string, Zeiten> ergebnis;
    for (auto& o : ordnungen) {
        auto z = messen(runden, [&] {
            auto e = kinder_antwort(baum, id, sicht(o));
            bytes = e ? e.wert().size() : 0;
        });
        zeiten_schreiben(j, o ? *o : "gespeichert", z);
        ergebnis[o ? *o : "gespeichert"] = z;
    }
    j.schluessel("antwort_bytes").zahl(static_cast<uint64_t>(bytes));
    return ergebnis;
}

// The peer in the same run: the same answer by a full stable sort of every
// child with its key read from the node in each comparison (names
// lower-cased in each comparison), then the same rows.
void kinder_voll_messen(JsonText& j, const Baum& baum, uint32_t id, int runden,
                        std::map<std::string, Zeiten>& unser) {
    const Knoten* kn = baum.knoten.data();
    auto voll = [&](auto vor) {
        // A third of the rounds, but at least one: 7 rounds become 2, and 1 or 2 become 1. With 2
        // rounds the reported median is the slower of them, so the ratios below use beste.
        return messen(std::max(1, runden / 3), [&] {
            std::vector<uint32_t> v;
            for (uint32_t c = kn[id].erstes_kind; c != KEIN; c = kn[c].naechster)
                v.push_back(c);
            // Stable, so children with equal keys keep the order of the chain they were collected
            // from.
            std::stable_sort(v.begin(), v.end(), vor);
            uint64_t rest = 0;
            std::vector<Zeile> zeilen;
            for (std::size_t i = 0; i < v.size(); ++i) {
                // Rows are built up to the limit; children beyond it add their size to one sum.
                // The JSON below is built inside the timed part too, so that the peer pays for its
                // output as our answer does.
                if (i < KINDER_MAX_ZEILEN)
                    zeilen.push_back(zeile_bauen(baum, v[i], false));
                else
                    rest += wirksame_groesse(kn[v[i]]);
            }
            JsonText t;
            t.objekt_auf();
            zeilen_schreiben(t, "zeilen", zeilen);
            t.schluessel("mehr_anzahl").zahl(static_cast<uint64_t>(v.size() - zeilen.size()));
            t.schluessel("mehr_groesse").zahl(rest);
            t.objekt_zu();
        });
    };
    auto name = voll([&](uint32_t a, uint32_t c) {
        // True for anything that is not a folder. As false sorts before true, folders come first,
        // and names are compared only within the same group.
        bool da = !(kn[a].flags & ORDNER), dc = !(kn[c].flags & ORDNER);
        if (da != dc) return da < dc;
        return klein(knoten_name(baum, a)) < klein(knoten_name(baum, c));
    });
    // Greater-than, so the latest time comes first; the file count below sorts downwards in the
    // same way.
    auto zeit = voll([&](uint32_t a, uint32_t c) { return kn[a].zeit > kn[c].zeit; });
    auto dateien = voll([&](uint32_t a, uint32_t c) { return kn[a].dateien > kn[c].dateien; });
    zeiten_schreiben(j, "voll_name", name);
    zeiten_schreiben(j, "voll_zeit", zeit);
    zeiten_schreiben(j, "voll_dateien", dateien);
    // Above 1 means our form is faster: 0.030 s against 0.010 s gives 3. The map must already hold
    // "name", "zeit" and "dateien", since operator[] would insert a zero time for a missing key
    // and the division would be by zero.
    j.schluessel("voll_durch_unser_name").zahl_f64(name.beste / unser["name"].beste);
    j.schluessel("voll_durch_unser_zeit").zahl_f64(zeit.beste / unser["zeit"].beste);
    j.schluessel("voll_durch_unser_dateien").zahl_f64(dateien.beste / unser["dateien"].beste);
}

int kinder(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr,
                     "usage: quarn-bench kinder DIR [--id N] [--sortierung S] [--runden R] [--antwort]\n");
        return 2;
    }
    Gescannt g;
    if (!scannen(a[0], g)) return 1;
    uint32_t id = 0;
    if (auto* o = option(a, "--id")) id = static_cast<uint32_t>(std::stoul(*o));
    const std::string* s = option(a, "--sortierung");
    // Comes before the range check on id, because kinder_antwort reports its own errors and the
    // text is passed on as JSON. The exit code still tells the two cases apart.
    if (schalter(a, "--antwort")) {
        auto e = kinder_antwort(g.baum, id, s ? std::optional<std::string_view>(*s) : std::nullopt);
        std::printf("%s\n", e ? e.wert().c_str() : json_text(e.fehler()).c_str());
        return e ? 0 : 1;
    }
    // The chain walk below indexes the node list with id directly, so an id past the end has to
    // stop here.
    if (id >= g.baum.knoten.size()) return 1;
    std::size_t anzahl = 0;
    for (uint32_t c = g.baum.knoten[id].erstes_kind; c != KEIN; c = g.baum.knoten[c].naechster)
        ++anzahl;
    const int runden = runden_aus(a, 7);
    JsonText j;
    j.objekt_auf();
    j.schluessel("knoten").zahl(static_cast<uint64_t>(g.baum.knoten.size()));
    j.schluessel("kinder").zahl(static_cast<uint64_t>(anzahl));
    j.schluessel("scan_s").zahl_f64(g.sekunden);
    std::map<std::string, Zeiten> unser = kinder_messen(j, g.baum, id, s, runden);
    // The peer divides by our times for three named orders, which exist only when no single order
    // was asked for. A folder with exactly 200000 children is still compared; one more and the
    // voll_ fields are absent from the line.
    if (!s && anzahl <= 200000) kinder_voll_messen(j, g.baum, id, runden, unser);
    j.objekt_zu();
    std::printf("%s\n", j.text().c_str());
    return 0;
}

int groesste(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr,
                     "usage: quarn-bench groesste DIR [--art A] [--alt] [--alle] [--runden R] [--antwort]\n");
        return 2;
    }
    Gescannt g;
    if (!scannen(a[0], g)) return 1;
    GroessteAuftrag auftrag;
    const std::string* art = option(a, "--art");
    if (art) auftrag.art = *art;
    auftrag.alt = schalter(a, "--alt");
    auftrag.alle = schalter(a, "--alle");
    if (schalter(a, "--antwort")) {
        // The order carries the current time with it, so it must be set before the answer is asked
        // for. The timed path below sets it anew in each round.
        auftrag.jetzt = jetzt_filetime();
        std::printf("%s\n", groesste_antwort(g.baum, auftrag).wert().c_str());
        return 0;
    }
    std::size_t bytes = 0, zeilen = 0;
    auto z = messen(runden_aus(a, 7), [&] {
        auftrag.jetzt = jetzt_filetime();
        bytes = groesste_antwort(g.baum, auftrag).wert().size();
    });
    // The choice alone, without building JSON, which makes it comparable with the full sort below.
    // It reuses the time that the last answer round left in auftrag.
    auto w = messen(runden_aus(a, 7), [&] { zeilen = groesste_waehlen(g.baum, auftrag).ids.size(); });
    // The same choice by a full sort of every candidate, as a peer in this run.
    auto v = messen(runden_aus(a, 7), [&] {
        std::vector<uint32_t> ids;
        const Knoten* k = g.baum.knoten.data();
        for (uint32_t i = 0; i < g.baum.knoten.size(); ++i)
            if (!(k[i].flags & (ORDNER | ENTFERNT | OHNE_GROESSE)) && (auftrag.alle || k[i].schutzgrund == 0))
                ids.push_back(i);
        // Largest first, and the smaller index first among equal sizes: nodes 4 and 9 of 100 bytes
        // come out as 4, 9. As no two entries tie, the unstable std::sort still gives one fixed
        // order.
        std::sort(ids.begin(), ids.end(), [k](uint32_t x, uint32_t y) {
            return k[x].groesse != k[y].groesse ? k[x].groesse > k[y].groesse : x < y;
        });
        // The min matters for small trees: a plain resize to the limit would lengthen a shorter
        // list with zeros, which would read as node 0.
        ids.resize(std::min<std::size_t>(ids.size(), GROESSTE_MAX_ZEILEN));
    });
    JsonText j;
    j.objekt_auf();
    j.schluessel("knoten").zahl(static_cast<uint64_t>(g.baum.knoten.size()));
    j.schluessel("scan_s").zahl_f64(g.sekunden);
    zeiten_schreiben(j, "antwort", z);
    zeiten_schreiben(j, "auswahl", w);
    zeiten_schreiben(j, "vollsortierung", v);
    j.schluessel("vollsortierung_durch_auswahl").zahl_f64(v.beste / w.beste);
    j.schluessel("zeilen").zahl(static_cast<uint64_t>(zeilen));
    j.schluessel("antwort_bytes").zahl(static_cast<uint64_t>(bytes));
    j.objekt_zu();
    std::printf("%s\n", j.text().c_str());
    return 0;
}

// Mean of long side over short side, so 1 is a square, and 200 by 100 counts as 2 just as 100 by
// 200 does. Each tile weighs the same whatever its area.
double mittleres_verhaeltnis(const std::vector<Kachel>& k) {
    double s = 0;
    std::size_t n = 0;
    for (auto& t : k) {
        // Written as a negated test so that NaN sides are skipped along with zero and negative
        // ones. An empty or fully skipped list gives 0.
        if (!(t.w > 0 && t.h > 0)) continue;
        s += std::max(t.w / t.h, t.h / t.w);
        ++n;
    }
    return n ? s / n : 0;
}

// The hierarchy the layout actually laid out: every subdivided folder with
// its area list (the rest as one leaf), every other tile a leaf. A peer
// treemap given this file lays out exactly the same sizes.
void hierarchie_schreiben(const Baum& b, uint32_t wurzel, const std::vector<Kachel>& kacheln,
                          const std::string& datei) {
    std::vector<std::vector<std::size_t>> kinder_von(kacheln.size());
    std::vector<std::size_t> wurzeln;
    // Maps a node id to the index of its tile, -1 where the node has none. Rest tiles are left out
    // below because they carry the id of their folder and would overwrite the folder's own entry.
    std::vector<long> kachel_von(b.knoten.size(), -1);
    std::vector<uint64_t> rest_von(kacheln.size(), 0);
    for (std::size_t i = 0; i < kacheln.size(); ++i)
        if (!kacheln[i].rest) kachel_von[kacheln[i].id] = static_cast<long>(i);
    for (std::size_t i = 0; i < kacheln.size(); ++i) {
        const Kachel& t = kacheln[i];
        // For a rest tile, id already names the folder it belongs to; for other tiles the parent
        // comes from the tree. Children of wurzel go to the top list, which is written straight
        // under the root object without a lookup in kachel_von.
        uint32_t eltern = t.rest ? t.id : b.knoten[t.id].eltern;
        if (eltern == wurzel)
            wurzeln.push_back(i);
        else
            kinder_von[kachel_von[eltern]].push_back(i);
    }
    // a rest leaf's size: the folder's listed size minus its other tiles
    auto rest_groesse = [&](uint32_t ordner, const std::vector<std::size_t>& geschwister) {
        uint64_t s = 0;
        for (uint32_t c = b.knoten[ordner].erstes_kind; c != KEIN; c = b.knoten[c].naechster)
            if (!(b.knoten[c].flags & OHNE_GROESSE)) s += b.knoten[c].groesse;
        // Children of 50, 30, 15 and 5 with tiles for the first two leave 100 - 80 = 20. The rest
        // tile itself is skipped, since its id is the folder and would take off the folder's whole
        // size.
        for (std::size_t i : geschwister)
            if (!kacheln[i].rest) s -= b.knoten[kacheln[i].id].groesse;
        return s;
    };
    JsonText j;
    // A std::function because the lambda calls itself, which an auto variable could not do. g is
    // the list that tile i stands in, needed to work out the size of a rest tile from its
    // siblings.
    std::function<void(std::size_t, const std::vector<std::size_t>&)> knoten =
        [&](std::size_t i, const std::vector<std::size_t>& g) {
            const Kachel& t = kacheln[i];
            j.objekt_auf();
            j.schluessel("v").zahl(t.rest ? rest_groesse(t.id, g) : b.knoten[t.id].groesse);
            // Folders without tiles inside get no "c" key. kacheln_hierarchie relies on that key
            // alone to tell folders from leaves when it reads the file back.
            if (!t.rest && !kinder_von[i].empty()) {
                j.schluessel("c").liste_auf();
                for (std::size_t c : kinder_von[i])
                    knoten(c, kinder_von[i]);
                j.liste_zu();
            }
            j.objekt_zu();
        };
    j.objekt_auf();
    j.schluessel("v").zahl(b.knoten[wurzel].groesse);
    j.schluessel("c").liste_auf();
    for (std::size_t i : wurzeln)
        knoten(i, wurzeln);
    j.liste_zu();
    j.objekt_zu();
    // The stream is a temporary, so it is flushed and closed at the end of this statement.
    std::ofstream(datei) << j.text();
}

int kacheln(const std::vector<std::string>& a) {
    const std::string *bo = option(a, "--breite"), *ho = option(a, "--hoehe");
    if (a.empty() || !bo || !ho) {
        std::fprintf(stderr,
                     "usage: quarn-bench kacheln DIR --breite W --hoehe H [--id N] [--runden R] [--antwort] "
                     "[--hierarchie DATEI]\n");
        return 2;
    }
    Gescannt g;
    if (!scannen(a[0], g)) return 1;
    const double breite = std::stod(*bo), hoehe = std::stod(*ho);
    uint32_t id = 0;
    if (auto* o = option(a, "--id")) id = static_cast<uint32_t>(std::stoul(*o));
    if (schalter(a, "--antwort")) {
        auto e = kacheln_antwort(g.baum, id, breite, hoehe);
        std::printf("%s\n", e ? e.wert().c_str() : json_text(e.fehler()).c_str());
        return e ? 0 : 1;
    }
    if (id >= g.baum.knoten.size()) return 1;
    std::vector<Kachel> k;
    std::size_t bytes = 0;
    const int runden = runden_aus(a, 9);
    // k keeps the tiles of the last round; the tile count, the mean ratio and the hierarchy file
    // are all taken from them.
    auto legen = messen(runden, [&] { k = kacheln_legen(g.baum, id, breite, hoehe); });
    auto antwort = messen(runden, [&] { bytes = kacheln_antwort(g.baum, id, breite, hoehe).wert().size(); });
    // Runs after both measurements, so writing the file does not enter the times.
    if (auto* h = option(a, "--hierarchie")) hierarchie_schreiben(g.baum, id, k, *h);
    JsonText j;
    j.objekt_auf();
    j.schluessel("knoten").zahl(static_cast<uint64_t>(g.baum.knoten.size()));
    j.schluessel("scan_s").zahl_f64(g.sekunden);
    j.schluessel("kacheln").zahl(static_cast<uint64_t>(k.size()));
    j.schluessel("mittleres_verhaeltnis").zahl_f64(mittleres_verhaeltnis(k));
    zeiten_schreiben(j, "layout", legen);
    zeiten_schreiben(j, "antwort", antwort);
    j.schluessel("antwort_bytes").zahl(static_cast<uint64_t>(bytes));
    j.objekt_zu();
    std::printf("%s\n", j.text().c_str());
    return 0;
}

// One flat list of sizes (one number a line, largest first) laid out on one
// canvas by the squarified rows alone, for the comparison with a peer.
int kacheln_flach(const std::vector<std::string>& a) {
    const std::string *bo = option(a, "--breite"), *ho = option(a, "--hoehe");
    if (a.empty() || !bo || !ho) {
        std::fprintf(stderr, "usage: quarn-bench kacheln-flach DATEI --breite W --hoehe H [--runden R]\n");
        return 2;
    }
    std::ifstream f(a[0]);
    std::vector<double> groessen;
    // Reading ends at the end of the file or at the first text that is no number; what was read up
    // to there is used.
    for (double g; f >> g;)
        groessen.push_back(g);
    const double breite = std::stod(*bo), hoehe = std::stod(*ho);
    double summe = 0;
    for (double g : groessen)
        summe += g;
    std::vector<Teilflaeche> liste;
    std::vector<Platzierung> p;
    auto z = messen(runden_aus(a, 15), [&] {
        // the areas from the sizes, as the treemap scales them
        liste.clear();
        // Makes the areas add up to the canvas: on 100 by 50 with sizes summing to 1000 the factor
        // is 5, so a size of 200 gets an area of 1000.
        const double skala = breite * hoehe / summe;
        for (std::size_t i = 0; i < groessen.size(); ++i)
            liste.push_back({static_cast<uint32_t>(i), groessen[i] * skala});
        // Clearing keeps the vector's memory, so later rounds mostly measure the layout and not
        // allocation. Without it the placements of all rounds would pile up and distort the ratio
        // below.
        p.clear();
        flaechen_legen(liste, {0, 0, breite, hoehe}, p);
    });
    double s = 0;
    std::size_t n = 0;
    // The comma puts both updates under the one condition, so n counts exactly the placements that
    // s contains.
    for (auto& q : p)
        if (q.w > 0 && q.h > 0) s += std::max(q.w / q.h, q.h / q.w), ++n;
    JsonText j;
    j.objekt_auf();
    j.schluessel("flaechen").zahl(static_cast<uint64_t>(groessen.size()));
    j.schluessel("mittleres_verhaeltnis").zahl_f64(n ? s / n : 0);
    zeiten_schreiben(j, "layout", z);
    j.objekt_zu();
    std::printf("%s\n", j.text().c_str());
    return 0;
}

// The hierarchy written by `kacheln --hierarchie` as a tree of its own, nodes
// in breadth-first order and chains in the file's order: the same prepared
// input a peer treemap gets, laid out by our code.
int kacheln_hierarchie(const std::vector<std::string>& a) {
    const std::string *bo = option(a, "--breite"), *ho = option(a, "--hoehe");
    if (a.empty() || !bo || !ho) {
        std::fprintf(stderr,
                     "usage: quarn-bench kacheln-hierarchie DATEI --breite W --hoehe H [--runden R]\n");
        return 2;
    }
    std::ifstream f(a[0]);
    nlohmann::json wurzel = nlohmann::json::parse(f);
    Baum b = baum_neu("/", false);
    // Serves as the queue of the breadth-first walk: pairs of a JSON object and the node made for
    // it. The pointers stay valid because wurzel is not changed after parsing.
    std::vector<std::pair<const nlohmann::json*, uint32_t>> offen{{&wurzel, 0}};
    b.knoten[0].groesse = wurzel["v"].get<uint64_t>();
    // Goes by index because the list grows during the loop, which would invalidate iterators.
    for (std::size_t i = 0; i < offen.size(); ++i) {
        // Copied out, not bound by reference: the push_back to offen below may move its elements
        // while j and id are still in use.
        auto [j, id] = offen[i];
        if (!j->contains("c")) continue;
        uint32_t vorher = KEIN;
        for (const auto& c : (*j)["c"]) {
            Knoten k;
            k.eltern = id;
            k.groesse = c["v"].get<uint64_t>();
            // The "c" key decides: with it the node is a folder, without it a leaf of kind
            // ART_SONST. A rest tile in the file therefore comes back as an ordinary leaf.
            k.flags = c.contains("c") ? ORDNER : 0;
            k.art = c.contains("c") ? 0 : ART_SONST;
            auto neu = static_cast<uint32_t>(b.knoten.size());
            b.knoten.push_back(k);
            // The first child hangs on the parent, later ones on the sibling before. Nodes are
            // reached by index here because the push_back above may have moved the whole list.
            // Children a, b, c become erstes_kind = a, then a to b and b to c.
            if (vorher == KEIN)
                b.knoten[id].erstes_kind = neu;
            else
                b.knoten[vorher].naechster = neu;
            vorher = neu;
            offen.push_back({&c, neu});
        }
    }
    const double breite = std::stod(*bo), hoehe = std::stod(*ho);
    std::vector<Kachel> k;
    auto z = messen(runden_aus(a, 9), [&] { k = kacheln_legen(b, 0, breite, hoehe); });
    JsonText j;
    j.objekt_auf();
    j.schluessel("knoten").zahl(static_cast<uint64_t>(b.knoten.size()));
    j.schluessel("kacheln").zahl(static_cast<uint64_t>(k.size()));
    j.schluessel("mittleres_verhaeltnis").zahl_f64(mittleres_verhaeltnis(k));
    zeiten_schreiben(j, "layout", z);
    j.objekt_zu();
    std::printf("%s\n", j.text().c_str());
    return 0;
}

// These objects enter the functions in the table of subcommands when they are constructed, during
// static initialisation. The table is keyed by name, so the order of the lines has no effect.
Anmeldung a5("kacheln-hierarchie", kacheln_hierarchie);
Anmeldung a1("kinder", kinder);
Anmeldung a2("groesste", groesste);
Anmeldung a3("kacheln", kacheln);
Anmeldung a4("kacheln-flach", kacheln_flach);

} // namespace
