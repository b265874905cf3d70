#include "kern/abschluss.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "kern/pool.hpp"
#include "kern/typen.hpp"

namespace {

struct GroesseAbsteigend {
    const Knoten* k;
    bool operator()(uint32_t a, uint32_t b) const {
        uint64_t ga = wirksame_groesse(k[a]), gb = wirksame_groesse(k[b]);
        if (ga != gb) return ga > gb;
        return a < b;
    }
};

// Runs f(von, bis) over [0, n) on the core's pool: one thread per 65,536
// nodes at most (below that a thread costs more than it saves), in pieces
// small enough that a slow stretch (long names, big folders) spreads. A
// failure in any piece ends the finishing step with its cause.
template <class F> void in_stuecken(std::size_t n, F&& f) {
    constexpr std::size_t MINDESTENS = 1 << 16;
    constexpr std::size_t STUECK = 1 << 14;
    PoolAuftrag auftrag;
    auftrag.faeden = static_cast<unsigned>(std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), 16, (n + MINDESTENS - 1) / MINDESTENS}));
    auftrag.stueck = STUECK;
    PoolBericht b = pool_stuecke(n, auftrag, f);
    if (!b.fehler.empty()) throw std::runtime_error("abschluss: " + b.fehler);
}

struct Schluessel {
    uint64_t groesse;
    uint32_t id;
};

// Sorts one folder's chain by effective size descending, ties by id. The
// keys are copied out first so the sort compares small records, not nodes.
void kette_ordnen(Knoten* k, uint32_t p, std::vector<Schluessel>& kinder) {
    uint32_t erstes = k[p].erstes_kind;
    if (erstes == KEIN || k[erstes].naechster == KEIN) return;
    kinder.clear();
    bool geordnet = true;
    uint64_t vorher = UINT64_MAX;
    for (uint32_t c = erstes; c != KEIN; c = k[c].naechster) {
        uint64_t g = wirksame_groesse(k[c]);
        if (g > vorher) geordnet = false;
        vorher = g;
        kinder.push_back({g, c});
    }
    if (geordnet) return; // the chain runs by ascending id already; equal sizes keep it
    auto vor = [](const Schluessel& a, const Schluessel& b) {
        return a.groesse != b.groesse ? a.groesse > b.groesse : a.id < b.id;
    };
    if (kinder.size() <= 20) {
        for (std::size_t i = 1; i < kinder.size(); ++i) {
            Schluessel x = kinder[i];
            std::size_t j = i;
            while (j > 0 && vor(x, kinder[j - 1])) {
                kinder[j] = kinder[j - 1];
                --j;
            }
            kinder[j] = x;
        }
    } else {
        std::sort(kinder.begin(), kinder.end(), vor);
    }
    k[p].erstes_kind = kinder[0].id;
    for (std::size_t j = 0; j + 1 < kinder.size(); ++j)
        k[kinder[j].id].naechster = kinder[j + 1].id;
    k[kinder.back().id].naechster = KEIN;
}

} // namespace

void nach_groesse_sortieren(std::vector<uint32_t>& ids, const Feld<Knoten>& knoten) {
    std::stable_sort(ids.begin(), ids.end(), GroesseAbsteigend{knoten.data()});
}

void baum_abschliessen(Baum& b, const Schutzregeln& regeln) {
    const std::size_t n = b.knoten.size();
    if (n == 0) return;
    Knoten* k = b.knoten.data();

    // 1. kinds: every file on its own, so the work is spread over threads.
    // The chains are emptied in the same pass, while each node is at hand.
    in_stuecken(n, [&b, k](std::size_t von, std::size_t bis) {
        for (std::size_t i = von; i < bis; ++i) {
            k[i].erstes_kind = k[i].naechster = KEIN;
            if (!(k[i].flags & ORDNER)) k[i].art = art_aus_name(b.name_von(static_cast<uint32_t>(i)));
        }
    });
    // 5, first half. The reasons need only the parents-first order, not the
    // totals or chains, so they go first and the marks join the pass back.
    schutzgruende_setzen(b, regeln);

    // 2 to 4 and the marks in one backward pass: every parent stands before
    // its children, so each node is complete before it is added to its
    // parent, and each chain comes out in ascending id order.
    for (std::size_t i = n - 1; i >= 1; --i) {
        Knoten& c = k[i];
        Knoten& p = k[c.eltern];
        p.groesse = satt_addieren(p.groesse, wirksame_groesse(c));
        p.belegt = satt_addieren(p.belegt, wirksam_belegt(c));
        p.dateien = satt_addieren(p.dateien, c.dateien);
        if (c.zeit > p.zeit) p.zeit = c.zeit;
        if (enthaelt_geschuetztes(c)) p.flags |= ENTHAELT;
        c.naechster = p.erstes_kind;
        p.erstes_kind = static_cast<uint32_t>(i);
    }
    // Then each folder's chain is sorted on its own. The result equals one
    // global sort by (parent, size descending, id); chains of different
    // folders share no node, so they are sorted in parallel.
    in_stuecken(n, [k](std::size_t von, std::size_t bis) {
        std::vector<Schluessel> kinder;
        for (std::size_t p = von; p < bis; ++p)
            kette_ordnen(k, static_cast<uint32_t>(p), kinder);
    });

    baum_pruefen_debug(b, "the finishing step");
}
