// The invariants of a finished tree, checked in one pass over the nodes and
// one over the chains.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kern/abschluss.hpp"
#include "kern/baum.hpp"

namespace {

std::string knoten_text(uint32_t id) {
    return "node " + std::to_string(id);
}

std::string wurzel_pruefen(const Baum& b) {
    if (b.knoten.empty()) return "no root: the tree has no nodes";
    const Knoten& w = b.knoten[0];
    if (w.eltern != KEIN) return "node 0 is no root: its parent is " + std::to_string(w.eltern);
    if (!(w.flags & ORDNER)) return "node 0 is no folder";
    if (w.name_start != 0) return "the root's name starts at " + std::to_string(w.name_start) + ", not 0";
    return {};
}

// Parents before children, parents are folders, names inside the pool.
std::string knoten_pruefen(const Baum& b) {
    const std::size_t n = b.knoten.size();
    const uint64_t pool = b.namen.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Knoten& k = b.knoten[i];
        const auto id = static_cast<uint32_t>(i);
        if (uint64_t{k.name_start} + k.name_laenge > pool)
            return knoten_text(id) + ": name range " + std::to_string(k.name_start) + "+" +
                   std::to_string(k.name_laenge) + " ends beyond the name pool of " + std::to_string(pool);
        if (i == 0) continue;
        if (k.eltern >= id)
            return knoten_text(id) + ": its parent " + std::to_string(k.eltern) + " does not stand before it";
        if (!(b.knoten[k.eltern].flags & ORDNER))
            return knoten_text(id) + ": its parent " + std::to_string(k.eltern) + " is no folder";
    }
    return {};
}

struct Summen {
    uint64_t groesse = 0, belegt = 0;
    uint32_t dateien = 0;
};

// One folder's chain: its members, their order, and the folder's totals.
std::string kette_pruefen(const Baum& b, uint32_t p, std::vector<bool>& verknuepft) {
    const Knoten* k = b.knoten.data();
    const std::size_t n = b.knoten.size();
    Summen s;
    uint32_t vorher = KEIN;
    for (uint32_t c = k[p].erstes_kind; c != KEIN; c = k[c].naechster) {
        if (c >= n) return knoten_text(p) + ": its chain names " + std::to_string(c) + ", not a node";
        if (k[c].eltern != p)
            return knoten_text(p) + ": its chain holds " + knoten_text(c) + " whose parent is " +
                   std::to_string(k[c].eltern);
        // Strictly ordered, so a node met twice (a loop) breaks the order too.
        if (vorher != KEIN && !geschwister_vor(k, vorher, c))
            return knoten_text(p) + ": its chain is out of order at " + std::to_string(vorher) + " then " +
                   std::to_string(c);
        verknuepft[c] = true;
        s.groesse = satt_addieren(s.groesse, wirksame_groesse(k[c]));
        s.belegt = satt_addieren(s.belegt, wirksam_belegt(k[c]));
        s.dateien = satt_addieren(s.dateien, k[c].dateien);
        vorher = c;
    }
    const Knoten& o = k[p];
    if (o.groesse < s.groesse)
        return knoten_text(p) + ": groesse " + std::to_string(o.groesse) + " is below its children's " +
               std::to_string(s.groesse);
    if (o.belegt < s.belegt)
        return knoten_text(p) + ": belegt " + std::to_string(o.belegt) + " is below its children's " +
               std::to_string(s.belegt);
    if (o.dateien < s.dateien)
        return knoten_text(p) + ": dateien " + std::to_string(o.dateien) + " is below its children's " +
               std::to_string(s.dateien);
    return {};
}

} // namespace

std::string baum_pruefen(const Baum& b) {
    std::string f = wurzel_pruefen(b);
    if (f.empty()) f = knoten_pruefen(b);
    if (!f.empty()) return f;
    const std::size_t n = b.knoten.size();
    std::vector<bool> verknuepft(n, false);
    for (std::size_t p = 0; p < n; ++p) {
        const Knoten& k = b.knoten[p];
        if (!(k.flags & ORDNER)) {
            if (k.erstes_kind != KEIN)
                return knoten_text(static_cast<uint32_t>(p)) + ": a file with children";
            continue;
        }
        f = kette_pruefen(b, static_cast<uint32_t>(p), verknuepft);
        if (!f.empty()) return f;
    }
    // A removed node leaves its parent's chain; every other one is in it.
    for (std::size_t i = 1; i < n; ++i)
        if (!verknuepft[i] && !(b.knoten[i].flags & ENTFERNT))
            return knoten_text(static_cast<uint32_t>(i)) + ": missing from the chain of its parent " +
                   std::to_string(b.knoten[i].eltern);
    return {};
}

void baum_pruefen_debug([[maybe_unused]] const Baum& b, [[maybe_unused]] const char* wo) {
#ifndef NDEBUG
    std::string f = baum_pruefen(b);
    if (f.empty()) return;
    std::fprintf(stderr, "quarn: tree invariant broken after %s: %s\n", wo, f.c_str());
    std::abort();
#endif
}
