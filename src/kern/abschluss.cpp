#include "kern/abschluss.hpp"

#include <algorithm>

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

void einfuegend_sortieren(uint32_t* a, std::size_t n, GroesseAbsteigend vor) {
    for (std::size_t i = 1; i < n; ++i) {
        uint32_t x = a[i];
        std::size_t j = i;
        while (j > 0 && vor(x, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = x;
    }
}

void kinder_ordnen(uint32_t* a, std::size_t n, GroesseAbsteigend vor) {
    if (n <= 20)
        einfuegend_sortieren(a, n, vor);
    else
        std::sort(a, a + n, vor);
}

} // namespace

void nach_groesse_sortieren(std::vector<uint32_t>& ids, const Feld<Knoten>& knoten) {
    std::stable_sort(ids.begin(), ids.end(), GroesseAbsteigend{knoten.data()});
}

void baum_abschliessen(Baum& b, const Schutzregeln& regeln) {
    const std::size_t n = b.knoten.size();
    if (n == 0) return;
    Knoten* k = b.knoten.data();

    // 1. kinds
    for (std::size_t i = 0; i < n; ++i)
        if (!(k[i].flags & ORDNER)) k[i].art = art_aus_name(b.name_von(static_cast<uint32_t>(i)));

    // 2. totals: every parent stands before its children, so one backward
    // pass completes each node before it is added to its parent.
    for (std::size_t i = n - 1; i >= 1; --i) {
        Knoten& c = k[i];
        Knoten& p = k[c.eltern];
        p.groesse = satt_addieren(p.groesse, wirksame_groesse(c));
        p.belegt = satt_addieren(p.belegt, wirksam_belegt(c));
        p.dateien = satt_addieren(p.dateien, c.dateien);
        if (c.zeit > p.zeit) p.zeit = c.zeit;
    }

    // 3 and 4. child order and linking. Chains are first linked in id order
    // by one backward pass, then each folder's chain is sorted on its own:
    // the result equals one global sort by (parent, size desc, id), without a
    // list of every id and with each sort touching one folder's children.
    for (std::size_t i = 0; i < n; ++i) k[i].erstes_kind = k[i].naechster = KEIN;
    for (std::size_t i = n - 1; i >= 1; --i) {
        Knoten& c = k[i];
        c.naechster = k[c.eltern].erstes_kind;
        k[c.eltern].erstes_kind = static_cast<uint32_t>(i);
    }
    std::vector<uint32_t> kinder;
    GroesseAbsteigend vor{k};
    for (std::size_t p = 0; p < n; ++p) {
        uint32_t erstes = k[p].erstes_kind;
        if (erstes == KEIN || k[erstes].naechster == KEIN) continue;
        kinder.clear();
        for (uint32_t c = erstes; c != KEIN; c = k[c].naechster) kinder.push_back(c);
        kinder_ordnen(kinder.data(), kinder.size(), vor);
        k[p].erstes_kind = kinder[0];
        for (std::size_t j = 0; j + 1 < kinder.size(); ++j) k[kinder[j]].naechster = kinder[j + 1];
        k[kinder.back()].naechster = KEIN;
    }

    // 5. protection
    schutz_markieren(b, regeln);
}
