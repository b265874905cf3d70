/*
 * Turns the flat record table, where an entry knows just its parent, into a tree. kinder_zaehlen
 * first groups the entries by parent; baum_aus_mft then walks from the root record with a queue of
 * (record number, node id) pairs and appends nodes and names. A parent is thus appended before its
 * children, and the children of one folder lie side by side. baum_abschliessen runs last, over the
 * complete nodes.
 */
#include "mft/baum_aus_mft.hpp"

#include <deque>
#include <utility>
#include <vector>

#include "kern/abschluss.hpp"
#include "kern/suche.hpp"

namespace {

bool ist_kind(const std::vector<MftEintrag>& e, std::size_t i, uint32_t& eltern) {
    // NTFS makes the root record its own parent; taken as its own child it would be queued again
    // without end. `eltern` is meaningful when the result is true.
    if (i == WURZELSATZ || !e[i].benutzt || e[i].namensraum == KEIN_NAME) return false;
    eltern = e[i].eltern;
    return eltern < e.size() && e[eltern].benutzt && e[eltern].ordner;
}

uint16_t knoten_flags(const MftEintrag& e) {
    uint32_t a = e.attribute | (e.ordner ? FILE_ATTRIBUTE_DIRECTORY_ : 0);
    const bool ordner = a & FILE_ATTRIBUTE_DIRECTORY_;
    uint16_t flags = static_cast<uint16_t>(a & (FILE_ATTRIBUTE_HIDDEN_ | FILE_ATTRIBUTE_SYSTEM_));
    if (ordner) flags |= ORDNER;
    // Other reparse tags leave the node an ordinary file or folder, which is descended into as
    // usual.
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT_) && (e.reparse_tag & REPARSE_NAME_SURROGATE)) flags |= VERWEIS;
    if (!ordner && (a & (FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS_ | FILE_ATTRIBUTE_OFFLINE_))) flags |= CLOUD;
    return flags;
}

// The children of every folder as one array: kinder[start[p] .. start[p+1]).
void kinder_zaehlen(const std::vector<MftEintrag>& e, std::vector<uint32_t>& start,
                    std::vector<uint32_t>& kinder) {
    const std::size_t n = e.size();
    start.assign(n + 1, 0);
    uint32_t p;
    for (std::size_t i = 0; i < n; ++i)
        if (ist_kind(e, i, p)) ++start[p + 1];
    // Counts stored one place up become offsets: 2, 0 and 1 children give 0 2 0 1, then 0 2 2 3.
    for (std::size_t k = 1; k <= n; ++k)
        start[k] += start[k - 1];
    // Separate write cursors, so that `start` keeps the offsets the walk needs.
    std::vector<uint32_t> stelle(start.begin(), start.end() - 1);
    kinder.resize(start[n]);
    for (std::size_t i = 0; i < n; ++i)
        if (ist_kind(e, i, p)) kinder[stelle[p]++] = static_cast<uint32_t>(i);
}

} // namespace

Baum baum_aus_mft(const MftTabelle& tabelle, std::string_view ziel, const Schutzregeln& regeln) {
    const std::vector<MftEintrag>& e = tabelle.eintraege;
    Baum baum = baum_neu(ziel, true);
    if (e.size() > WURZELSATZ) {
        std::vector<uint32_t> start, kinder;
        kinder_zaehlen(e, start, kinder);
        baum.knoten.reserve(kinder.size() + 1);
        baum.namen.reserve(baum.namen.size() + tabelle.namen.size());
        std::deque<std::pair<uint32_t, uint32_t>> schlange{{WURZELSATZ, 0}};
        // An entry has one parent and so stands in at most one child list. A ring of folders
        // cannot be reached from the root, so the loop ends.
        while (!schlange.empty()) {
            const auto [r, k] = schlange.front();
            schlange.pop_front();
            for (uint32_t j = start[r]; j < start[r + 1]; ++j) {
                const uint32_t i = kinder[j];
                const MftEintrag& x = e[i];
                Knoten knoten;
                knoten.flags = knoten_flags(x);
                if (!x.ordner) {
                    knoten.groesse = x.groesse;
                    knoten.belegt = x.belegt;
                }
                knoten.zeit = x.zeit;
                knoten.kennung = i;
                knoten.eltern = k;
                knoten.name_start = static_cast<uint32_t>(baum.namen.size());
                knoten.name_laenge = x.name_laenge;
                knoten.dateien = (knoten.flags & ORDNER) ? 0 : 1;
                const uint16_t* name = tabelle.namen.data() + x.name_start;
                for (uint16_t u = 0; u < x.name_laenge; ++u)
                    baum.namen.push_back(static_cast<char16_t>(name[u]));
                const uint32_t id = static_cast<uint32_t>(baum.knoten.size());
                baum.knoten.push_back(knoten);
                // A link becomes a node, but what lies below it is not taken over.
                if (x.ordner && !(knoten.flags & VERWEIS)) schlange.emplace_back(i, id);
            }
        }
    }
    baum_abschliessen(baum, regeln);
    return baum;
}
