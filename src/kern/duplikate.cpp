#include "kern/duplikate.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "blake3.h"
#include "kern/pool.hpp"

namespace {

// Candidates handed out at once in stage 1: a few small files per trip to
// the shared counter. Stage 2 hands out one file at a time, so that one
// large file never waits behind another on the same thread.
constexpr std::size_t STUECK_STUFE1 = 8;
constexpr std::size_t STUECK_STUFE2 = 1;

struct Schluessel {
    uint64_t groesse;
    Digest digest;
    bool operator==(const Schluessel& o) const { return groesse == o.groesse && digest == o.digest; }
};
struct SchluesselHash {
    std::size_t operator()(const Schluessel& s) const {
        uint64_t d;
        std::memcpy(&d, s.digest.data(), sizeof d); // a digest's bytes are already uniform
        return static_cast<std::size_t>(d ^ (s.groesse * 0x9E3779B97F4A7C15ULL));
    }
};
using Schluesselkarte = std::unordered_map<Schluessel, std::vector<std::size_t>, SchluesselHash>;

struct PaarHash {
    std::size_t operator()(const std::pair<uint64_t, uint64_t>& p) const {
        return static_cast<std::size_t>(p.second ^ (p.first * 0x9E3779B97F4A7C15ULL));
    }
};

// One buffer per pool thread and stage, kept across the files it reads:
// tens of thousands of small files must not cost as many allocations.
std::byte* puffer_stufe1() {
    thread_local std::unique_ptr<std::byte[]> p(new std::byte[STICHPROBE]());
    return p.get();
}
std::byte* puffer_stufe2() {
    thread_local std::unique_ptr<std::byte[]> p(new std::byte[VOLL_PUFFER]());
    return p.get();
}

// BLAKE3 learns the processor's features on its first compression and keeps
// them in a plain global: the first hashes of several threads at once would
// race on it. One hash before any thread starts settles it for the process.
void blake3_vorbereiten() {
    static std::once_flag einmal;
    std::call_once(einmal, [] {
        std::byte null[2048] = {};
        blake3_hasher h;
        blake3_hasher_init(&h);
        blake3_hasher_update(&h, null, sizeof null);
        uint8_t d[BLAKE3_OUT_LEN];
        blake3_hasher_finalize(&h, d, sizeof d);
    });
}

// Reads exactly `n` bytes at `pos` into the hasher; an early end is a failure.
bool genau_hashen(Lesedatei& d, uint64_t pos, std::size_t n, std::byte* puffer, blake3_hasher& h) {
    std::size_t da = 0;
    while (da < n) {
        int64_t k = d.lesen(pos + da, puffer + da, n - da);
        if (k <= 0) return false;
        da += static_cast<std::size_t>(k);
    }
    blake3_hasher_update(&h, puffer, n);
    return true;
}

Digest abschliessen(blake3_hasher& h) {
    Digest d;
    blake3_hasher_finalize(&h, d.data(), d.size());
    return d;
}

// Stage 1's grouping: drops unreadable files and second paths to one file,
// keys the rest by (size, digest).
Schluesselkarte nach_stichprobe(const std::vector<DuplikatKandidat>& kandidaten,
                                const std::vector<Stichprobe>& proben, uint64_t& nicht_lesbar) {
    Schluesselkarte karte;
    std::unordered_set<std::pair<uint64_t, uint64_t>, PaarHash> gesehen;
    for (std::size_t i = 0; i < proben.size(); ++i) {
        const Stichprobe& p = proben[i];
        if (p.stand == Probenstand::nicht_gelesen) {
            ++nicht_lesbar;
            continue;
        }
        if (p.stand == Probenstand::mit_kennung && !gesehen.insert({p.seriennummer, p.kennung}).second)
            continue;
        karte[Schluessel{kandidaten[i].groesse, p.digest}].push_back(i);
    }
    return karte;
}

DuplikatGruppe gruppe_bilden(std::vector<std::size_t> mitglieder, const std::vector<DuplikatKandidat>& k) {
    gruppe_sortieren(mitglieder, k);
    DuplikatGruppe g;
    g.groesse = k[mitglieder.front()].groesse;
    g.ids.reserve(mitglieder.size());
    for (std::size_t i : mitglieder)
        g.ids.push_back(k[i].id);
    return g;
}

PoolAuftrag auftrag(DuplikatLauf& lauf, std::size_t stueck) {
    PoolAuftrag a;
    a.faeden = VERGLEICH_THREADS;
    a.stueck = stueck;
    a.abbrechen = &lauf.abbrechen;
    return a;
}

} // namespace

uint64_t verschwendet(uint64_t kopien, uint64_t groesse) {
    return kopien < 2 ? 0 : satt_multiplizieren(kopien - 1, groesse);
}

Kandidatenwahl duplikat_kandidaten(const Baum& baum, uint64_t min) {
    const uint64_t untergrenze = min == 0 ? 1 : min;
    Kandidatenwahl w;
    std::unordered_map<uint64_t, std::vector<uint32_t>> nach_groesse;
    const std::size_t n = baum.knoten.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Knoten& k = baum.knoten[i];
        if (k.flags & (ORDNER | ENTFERNT)) continue;
        // Before every other test: the cloud count counts every such file.
        if (k.flags & CLOUD) {
            ++w.cloud;
            continue;
        }
        if (k.flags & (VERWEIS | HARTLINK)) continue;
        if (k.schutzgrund != 0) continue;
        if (k.groesse < untergrenze) continue;
        nach_groesse[k.groesse].push_back(static_cast<uint32_t>(i));
    }
    for (auto& [groesse, ids] : nach_groesse) {
        if (ids.size() < 2) continue;
        for (uint32_t id : ids) {
            const Knoten& k = baum.knoten[id];
            w.kandidaten.push_back({knoten_pfad(baum, id), k.groesse, k.zeit, id});
        }
    }
    return w;
}

Stichprobe stichprobe_hashen(const DuplikatKandidat& k, DuplikatLauf& lauf, Dateizugang& zugang) {
    Stichprobe s;
    if (lauf.abbrechen.load(std::memory_order_relaxed)) return s;
    auto offen = zugang.zum_lesen_oeffnen(k.pfad, k.groesse);
    if (offen) {
        Lesedatei& d = *offen->datei;
        blake3_hasher h;
        blake3_hasher_init(&h);
        std::byte* puffer = puffer_stufe1();
        const uint64_t n = k.groesse;
        bool gut = genau_hashen(d, 0, static_cast<std::size_t>(std::min<uint64_t>(n, STICHPROBE)), puffer, h);
        if (gut && n > STICHPROBE) {
            const uint64_t p = std::max<uint64_t>(STICHPROBE, n - STICHPROBE);
            gut = genau_hashen(d, p, static_cast<std::size_t>(n - p), puffer, h);
        }
        if (gut) {
            s.digest = abschliessen(h);
            s.aenderung = offen->aenderung;
            if (offen->identitaet) {
                s.stand = Probenstand::mit_kennung;
                s.seriennummer = offen->identitaet->first;
                s.kennung = offen->identitaet->second;
            } else {
                s.stand = Probenstand::ohne_kennung;
            }
        }
    }
    lauf.erledigt.fetch_add(1, std::memory_order_relaxed);
    return s;
}

Vollpruefung voll_hashen(std::size_t index, const DuplikatKandidat& k, DuplikatLauf& lauf,
                         Dateizugang& zugang) {
    Vollpruefung v;
    v.index = index;
    auto offen = zugang.zum_lesen_oeffnen(k.pfad, k.groesse);
    if (!offen) return v;
    Lesedatei& d = *offen->datei;
    blake3_hasher h;
    blake3_hasher_init(&h);
    std::byte* puffer = puffer_stufe2();
    uint64_t gelesen = 0;
    for (;;) {
        if (lauf.abbrechen.load(std::memory_order_relaxed)) return v;
        // One byte past the recorded end at most: enough to see that the
        // file grew, without reading what it grew by.
        const uint64_t rest = k.groesse - gelesen + 1;
        const std::size_t wunsch = static_cast<std::size_t>(std::min<uint64_t>(VOLL_PUFFER, rest));
        int64_t r = d.lesen(gelesen, puffer, wunsch);
        if (r < 0) return v;
        if (r == 0) break;
        gelesen += static_cast<uint64_t>(r);
        lauf.erledigt.fetch_add(static_cast<uint64_t>(r), std::memory_order_relaxed);
        if (gelesen > k.groesse) return v;
        blake3_hasher_update(&h, puffer, static_cast<std::size_t>(r));
    }
    if (gelesen == k.groesse) v.digest = abschliessen(h);
    return v;
}

void gruppe_sortieren(std::vector<std::size_t>& m, const std::vector<DuplikatKandidat>& k) {
    std::stable_sort(m.begin(), m.end(), [&](std::size_t a, std::size_t b) {
        if (k[a].zeit != k[b].zeit) return k[a].zeit < k[b].zeit;
        return k[a].pfad.size() < k[b].pfad.size();
    });
}

void gruppen_sortieren(std::vector<DuplikatGruppe>& g) {
    std::stable_sort(g.begin(), g.end(), [](const DuplikatGruppe& a, const DuplikatGruppe& b) {
        return verschwendet(a.ids.size(), a.groesse) > verschwendet(b.ids.size(), b.groesse);
    });
}

namespace {

// After the samples: the groups already final (files too small for a full
// comparison) and the files whose whole content is compared next.
struct NachStufe1 {
    std::vector<std::vector<std::size_t>> endgueltig;
    std::vector<std::size_t> stufe2;
    uint64_t stufe2_bytes = 0;
};

NachStufe1 nach_stichproben_teilen(const std::vector<DuplikatKandidat>& kandidaten,
                                   const std::vector<Stichprobe>& proben, uint64_t& nicht_lesbar) {
    NachStufe1 t;
    for (auto& [schluessel, liste] : nach_stichprobe(kandidaten, proben, nicht_lesbar)) {
        if (liste.size() < 2) continue;
        if (schluessel.groesse < VOLLVERGLEICH_AB) {
            t.endgueltig.push_back(std::move(liste));
            continue;
        }
        for (std::size_t i : liste) {
            t.stufe2.push_back(i);
            t.stufe2_bytes = satt_addieren(t.stufe2_bytes, kandidaten[i].groesse);
        }
    }
    return t;
}

// The groups of equal whole content, appended to `endgueltig`.
void volle_gruppen_anfuegen(const std::vector<Vollpruefung>& pruefungen,
                            const std::vector<DuplikatKandidat>& kandidaten, uint64_t& nicht_lesbar,
                            std::vector<std::vector<std::size_t>>& endgueltig) {
    Schluesselkarte voll;
    for (const Vollpruefung& v : pruefungen) {
        if (!v.digest) {
            ++nicht_lesbar;
            continue;
        }
        voll[Schluessel{kandidaten[v.index].groesse, *v.digest}].push_back(v.index);
    }
    for (auto& [schluessel, liste] : voll)
        if (liste.size() >= 2) endgueltig.push_back(std::move(liste));
}

// The found groups in their order, with what was seen of every member.
void gruppen_eintragen(DuplikatFund& fund, std::vector<std::vector<std::size_t>>& endgueltig,
                       const std::vector<DuplikatKandidat>& kandidaten,
                       const std::vector<Stichprobe>& proben) {
    fund.gruppen.reserve(endgueltig.size());
    for (auto& m : endgueltig) {
        for (std::size_t i : m) {
            const Stichprobe& p = proben[i];
            fund.gesehen[kandidaten[i].id] = {kandidaten[i].groesse, kandidaten[i].zeit, p.seriennummer,
                                              p.kennung, p.aenderung};
        }
        fund.gruppen.push_back(gruppe_bilden(std::move(m), kandidaten));
    }
    gruppen_sortieren(fund.gruppen);
}

} // namespace

Ergebnis<DuplikatFund> duplikate_finden(const std::vector<DuplikatKandidat>& kandidaten, uint64_t cloud,
                                        DuplikatLauf& lauf, Dateizugang& zugang) {
    using E = Ergebnis<DuplikatFund>;
    DuplikatFund fund;
    fund.verglichen = kandidaten.size();
    fund.cloud = cloud;

    blake3_vorbereiten();
    lauf.stufe.store(1);
    lauf.gesamt.store(kandidaten.size());
    lauf.erledigt.store(0);
    auto proben =
        pool_abbilden<Stichprobe>(kandidaten.size(), auftrag(lauf, STUECK_STUFE1), [&](std::size_t i) {
            return stichprobe_hashen(kandidaten[i], lauf, zugang);
        });
    if (lauf.abbrechen.load()) return E::fehlschlag("abgebrochen");
    if (!proben) return E::fehlschlag(proben.fehler());

    NachStufe1 t = nach_stichproben_teilen(kandidaten, proben.wert(), fund.nicht_lesbar);

    lauf.stufe.store(2);
    lauf.erledigt.store(0);
    lauf.gesamt.store(t.stufe2_bytes);
    auto pruefungen =
        pool_abbilden<Vollpruefung>(t.stufe2.size(), auftrag(lauf, STUECK_STUFE2), [&](std::size_t j) {
            return voll_hashen(t.stufe2[j], kandidaten[t.stufe2[j]], lauf, zugang);
        });
    if (lauf.abbrechen.load()) return E::fehlschlag("abgebrochen");
    if (!pruefungen) return E::fehlschlag(pruefungen.fehler());

    volle_gruppen_anfuegen(pruefungen.wert(), kandidaten, fund.nicht_lesbar, t.endgueltig);
    gruppen_eintragen(fund, t.endgueltig, kandidaten, proben.wert());
    return fund;
}
