/*
 * Picks the largest files of the tree and writes them as a JSON answer, together with totals per
 * kind and over all kinds. One pass over the nodes filters the files, adds up the totals and keeps
 * the best candidates in a bounded heap; the answer then turns the chosen ids into rows. A
 * separate walk along the root's children collects old entries, using the same age limit
 * calculation as the file filter.
 */
#include "kern/groesste.hpp"

#include <algorithm>

#include "kern/abschluss.hpp"
#include "kern/json.hpp"
#include "kern/typen.hpp"
#include "kern/zeilen.hpp"

namespace {
constexpr uint64_t FILETIME_1970 = UINT64_C(116444736000000000);

struct Kandidat {
    uint64_t groesse;
    uint32_t id;
};
// Larger first; of equal size the lower id, so the answer never depends on
// which selection picked it.
bool groesser_zuerst(const Kandidat& a, const Kandidat& b) {
    return a.groesse != b.groesse ? a.groesse > b.groesse : a.id < b.id;
}
} // namespace

// Rounds `jetzt` down to a whole millisecond (10000 ticks) before taking off the span: 25000 ticks
// after 1970 count as 20000. Times before 1970 are raised to it, and a span that reaches further
// back than tick 0 gives 0, which no time lies below.
uint64_t altersgrenze(uint64_t jetzt, uint64_t spanne) {
    uint64_t ms = jetzt > FILETIME_1970 ? (jetzt - FILETIME_1970) / 10000 : 0;
    uint64_t t = ms * 10000 + FILETIME_1970;
    return t > spanne ? t - spanne : 0;
}

GroessteAuswahl groesste_waehlen(const Baum& b, const GroessteAuftrag& a) {
    GroessteAuswahl aus;
    const uint8_t gewaehlt = a.art ? art_aus_text(*a.art) : 0;
    const uint64_t grenze = a.alt ? altersgrenze(a.jetzt, SPANNE_ZWEI_JAHRE) : 0;
    const Knoten* k = b.knoten.data();
    const std::size_t n = b.knoten.size();

    // One pass. The best GROESSTE_MAX_ZEILEN are kept in a heap whose top is
    // the weakest kept; ids rise during the pass, so a later file of the
    // weakest size never displaces it and one comparison rejects most files.
    std::vector<Kandidat> heap;
    heap.reserve(GROESSTE_MAX_ZEILEN);
    for (std::size_t i = 0; i < n; ++i) {
        const Knoten& x = k[i];
        if (x.flags & (ORDNER | ENTFERNT | OHNE_GROESSE)) continue;
        if (!a.alle && x.schutzgrund != 0) continue;
        if (a.alt && !(x.zeit < grenze)) continue;
        // A kind above 8 is booked under 0, which keeps the index in range. The answer writes
        // kinds 1 to 8 only, so such files show up in `alle` alone.
        auto& s = aus.summen[x.art <= 8 ? x.art : 0];
        s.anzahl += 1;
        s.groesse = satt_addieren(s.groesse, x.groesse);
        aus.alle.anzahl += 1;
        aus.alle.groesse = satt_addieren(aus.alle.groesse, x.groesse);
        // Comes after the totals, so choosing a kind narrows the rows but not the sums.
        if (gewaehlt != 0 && x.art != gewaehlt) continue;
        Kandidat c{x.groesse, static_cast<uint32_t>(i)};
        if (heap.size() < GROESSTE_MAX_ZEILEN) {
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), groesser_zuerst);
        } else if (groesser_zuerst(c, heap.front())) {
            // Moves the weakest to the back, where it is overwritten. If three were kept, 9, 7 and
            // 5 would have 5 on top; a 6 replaces it, and a further 5 is then turned away.
            std::pop_heap(heap.begin(), heap.end(), groesser_zuerst);
            heap.back() = c;
            std::push_heap(heap.begin(), heap.end(), groesser_zuerst);
        }
    }
    std::sort(heap.begin(), heap.end(), groesser_zuerst);
    aus.ids.reserve(heap.size());
    for (const Kandidat& c : heap)
        aus.ids.push_back(c.id);
    return aus;
}

Ergebnis<std::string> groesste_antwort(const Baum& b, const GroessteAuftrag& a) {
    GroessteAuswahl aus = groesste_waehlen(b, a);
    std::vector<Zeile> zeilen;
    zeilen.reserve(aus.ids.size());
    for (uint32_t id : aus.ids)
        zeilen.push_back(zeile_bauen(b, id, true));

    JsonText j;
    // A rough estimate that only spares regrowth.
    j.text().reserve(zeilen.size() * 300 + 512);
    j.objekt_auf();
    zeilen_schreiben(j, "zeilen", zeilen);
    j.schluessel("summen").objekt_auf();
    for (uint8_t art = 1; art <= 8; ++art) {
        const auto& s = aus.summen[art];
        if (s.anzahl == 0) continue;
        j.schluessel(art_name(art));
        artsumme_schreiben(j, ArtSumme{s.anzahl, s.groesse});
    }
    j.objekt_zu();
    j.schluessel("alle");
    artsumme_schreiben(j, ArtSumme{aus.alle.anzahl, aus.alle.groesse});
    j.objekt_zu();
    return j.nehmen();
}

// Ids of the root's direct children older than a day, in chain order; links are left out.
std::vector<uint32_t> alte_eintraege(const Feld<Knoten>& k, uint64_t jetzt) {
    const uint64_t grenze = altersgrenze(jetzt, SPANNE_EIN_TAG);
    std::vector<uint32_t> ids;
    if (k.empty()) return ids;
    const std::size_t n = k.size();
    std::size_t schritte = 0;
    // The step count ends the walk after n nodes even if the chain loops, and `c < n` is tested
    // before `k[c]` is read.
    for (uint32_t c = k[0].erstes_kind; c != KEIN && c < n && schritte++ < n; c = k[c].naechster)
        if (k[c].zeit < grenze && !(k[c].flags & VERWEIS)) ids.push_back(c);
    return ids;
}
