#include "kern/abschluss.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "kern/pool.hpp"
#include "kern/typen.hpp"

namespace {

#ifdef QUARN_WALK_MESSEN
double mjetzt() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
#define MESSEN(x) x
#else
#define MESSEN(x)
#endif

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
unsigned faeden_fuer(std::size_t n) {
    constexpr std::size_t MINDESTENS = 1 << 16;
    return static_cast<unsigned>(std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), 16, (n + MINDESTENS - 1) / MINDESTENS}));
}

template <class F> void in_stuecken(std::size_t n, F&& f) {
    constexpr std::size_t STUECK = 1 << 14;
    PoolAuftrag auftrag;
    auftrag.faeden = faeden_fuer(n);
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
    auto vor = [](const Schluessel& a, const Schluessel& b) {
        return a.groesse != b.groesse ? a.groesse > b.groesse : a.id < b.id;
    };
    bool geordnet = true;
    for (uint32_t c = erstes; c != KEIN; c = k[c].naechster) {
        Schluessel s{wirksame_groesse(k[c]), c};
        if (!kinder.empty() && !vor(kinder.back(), s)) geordnet = false;
        kinder.push_back(s);
    }
    if (geordnet) return;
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

// Totals, links and marks of one backward pass, for trees too small or too
// deep for the passes by depth. Every parent stands before its children, so
// each node is complete before it is added to its parent, and each chain
// comes out in ascending id order; the chains are sorted afterwards.
void summen_der_reihe_nach(Knoten* k, std::size_t n) {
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
    // Chains of different folders share no node, so they are sorted in parallel.
    in_stuecken(n, [k](std::size_t von, std::size_t bis) {
        std::vector<Schluessel> kinder;
        for (std::size_t p = von; p < bis; ++p)
            kette_ordnen(k, static_cast<uint32_t>(p), kinder);
    });
}

template <class T> void atomar_addieren(T& ziel, T wert) {
    if (wert == 0) return;
    std::atomic_ref<T> a(ziel);
    T alt = a.load(std::memory_order_relaxed);
    while (!a.compare_exchange_weak(alt, satt_addieren(alt, wert), std::memory_order_relaxed)) {
    }
}

void atomar_hoechstens(uint64_t& ziel, uint64_t wert) {
    std::atomic_ref<uint64_t> a(ziel);
    uint64_t alt = a.load(std::memory_order_relaxed);
    while (alt < wert && !a.compare_exchange_weak(alt, wert, std::memory_order_relaxed)) {
    }
}

// What a run of siblings adds to their parent, gathered before one atomic
// update per field: siblings mostly stand side by side, so a folder with
// many children is touched once per run, not once per child.
struct Lauf {
    uint32_t eltern = KEIN, kopf = KEIN, ende = KEIN;
    uint64_t groesse = 0, belegt = 0, zeit = 0;
    uint32_t dateien = 0;
    bool enthaelt = false;

    void ablegen(Knoten* k) {
        if (eltern == KEIN) return;
        Knoten& p = k[eltern];
        atomar_addieren(p.groesse, groesse);
        atomar_addieren(p.belegt, belegt);
        atomar_addieren(p.dateien, dateien);
        atomar_hoechstens(p.zeit, zeit);
        if (enthaelt) std::atomic_ref<uint16_t>(p.flags).fetch_or(ENTHAELT, std::memory_order_relaxed);
        k[ende].naechster =
            std::atomic_ref<uint32_t>(p.erstes_kind).exchange(kopf, std::memory_order_relaxed);
        *this = Lauf{};
    }
    void nehmen(Knoten* k, uint32_t i) {
        Knoten& c = k[i];
        if (c.eltern != eltern) {
            ablegen(k);
            eltern = c.eltern;
            ende = i;
        } else {
            c.naechster = kopf;
        }
        kopf = i;
        groesse = satt_addieren(groesse, wirksame_groesse(c));
        belegt = satt_addieren(belegt, wirksam_belegt(c));
        dateien = satt_addieren(dateien, c.dateien);
        zeit = std::max(zeit, c.zeit);
        enthaelt |= enthaelt_geschuetztes(c);
    }
};

// Bit 7 of each byte of the result is set where that byte of the eight
// depths at `t` equals d, and no other bit.
inline uint64_t gleiche_bytes(const uint8_t* t, uint8_t d) {
    constexpr uint64_t SIEBEN = 0x7F7F7F7F7F7F7F7Full;
    uint64_t w;
    std::memcpy(&w, t, 8);
    const uint64_t x = w ^ (0x0101010101010101ull * d);
    return ~(((x & SIEBEN) + SIEBEN) | x | SIEBEN);
}

// Calls f(i) for every i in [von, bis) with tiefe[i] == d, ascending or
// descending. Eight depths are compared at once, so a round over a depth
// that few nodes have costs little more than reading the depths.
template <bool AUFWAERTS, class F>
void je_tiefe(const uint8_t* t, std::size_t von, std::size_t bis, uint8_t d, F&& f) {
    if constexpr (std::endian::native != std::endian::little) {
        if constexpr (AUFWAERTS) {
            for (std::size_t i = von; i < bis; ++i)
                if (t[i] == d) f(i);
        } else {
            for (std::size_t i = bis; i-- > von;)
                if (t[i] == d) f(i);
        }
    } else if constexpr (AUFWAERTS) {
        std::size_t i = von;
        for (; i + 8 <= bis; i += 8)
            for (uint64_t m = gleiche_bytes(t + i, d); m != 0; m &= m - 1)
                f(i + static_cast<std::size_t>(std::countr_zero(m)) / 8);
        for (; i < bis; ++i)
            if (t[i] == d) f(i);
    } else {
        std::size_t i = bis;
        for (; i >= von + 8; i -= 8)
            for (uint64_t m = gleiche_bytes(t + i - 8, d); m != 0;) {
                const int bit = 63 - std::countl_zero(m);
                f(i - 8 + static_cast<std::size_t>(bit) / 8);
                m &= ~(uint64_t{1} << bit);
            }
        while (i > von)
            if (t[--i] == d) f(i);
    }
}

// The reasons below the rules' reach, and the same totals, links and marks,
// by depth over threads. Reasons go down first: when depth d begins, every
// node above it has its reason, so a node of depth d takes its parent's
// where that passes down (else it keeps its name's). Then the totals go up,
// deepest first: when depth d begins, every node of depth d + 1 has been
// added to its parent, so the nodes of depth d are complete, their chains
// can be sorted and they can be added to theirs. Sums and maxima do not
// depend on the order of addition (the sums saturate, which is the same as
// saturating the exact sum), and the sort gives every chain its one order
// whatever order the runs were linked in.
// Per depth: whether some node of it has a reason that passes down. A
// depth below one without any is left out of the rounds down.
using Weitergebend = std::array<std::atomic<bool>, 256>;

void nach_tiefe(Knoten* k, std::size_t n, const Feld<uint8_t>& tiefe, unsigned tiefste, unsigned gruende_ab,
                Weitergebend& weitergebend, unsigned faeden) {
    constexpr std::size_t STUECK = 1 << 14;
    const std::size_t stuecke = (n + STUECK - 1) / STUECK;
    // Per round (the depths down, then the depths up): pieces handed out
    // and pieces done. A thread waits only for pieces that another thread
    // has begun, never for a thread to arrive, so a thread that never
    // started holds nothing up.
    const unsigned runden = 2 * (tiefste + 1);
    std::vector<std::atomic<std::size_t>> vergeben(runden), fertig(runden);
    std::atomic<bool> fehlschlag{false};
    auto runde = [&](unsigned r, auto&& stueck) {
        for (std::size_t s; (s = vergeben[r].fetch_add(1)) < stuecke;) {
            try {
                stueck(s * STUECK, std::min(n, (s + 1) * STUECK));
            } catch (...) {
                fehlschlag = true;
            }
            fertig[r].fetch_add(1, std::memory_order_release);
        }
        while (fertig[r].load(std::memory_order_acquire) < stuecke)
            std::this_thread::yield();
    };
    auto arbeiter = [&](std::size_t, std::size_t) {
        // Every thread reads the flags of depth d - 1 after that round's
        // end, so all of them leave out the same rounds.
        for (unsigned d = gruende_ab; d <= tiefste; ++d) {
            if (d > gruende_ab && !weitergebend[d - 1].load(std::memory_order_relaxed)) continue;
            runde(d, [&](std::size_t von, std::size_t bis) {
                bool geerbt = false;
                je_tiefe<true>(tiefe.data(), von, bis, static_cast<uint8_t>(d), [k, &geerbt](std::size_t i) {
                    const uint8_t g = k[k[i].eltern].schutzgrund;
                    if (gibt_weiter(g)) {
                        k[i].schutzgrund = g;
                        geerbt = true;
                    }
                });
                if (geerbt) weitergebend[d].store(true, std::memory_order_relaxed);
            });
        }
        std::vector<Schluessel> kinder;
        for (unsigned d = tiefste; d >= 1; --d)
            runde(tiefste + 1 + d, [&](std::size_t von, std::size_t bis) {
                Lauf lauf;
                je_tiefe<false>(tiefe.data(), von, bis, static_cast<uint8_t>(d), [&](std::size_t i) {
                    kette_ordnen(k, static_cast<uint32_t>(i), kinder);
                    lauf.nehmen(k, static_cast<uint32_t>(i));
                });
                lauf.ablegen(k);
            });
    };
    PoolAuftrag auftrag;
    auftrag.faeden = faeden;
    PoolBericht b = pool_stuecke(faeden, auftrag, arbeiter);
    if (!b.fehler.empty() || fehlschlag) throw std::runtime_error("abschluss: out of memory");
    std::vector<Schluessel> kinder;
    kette_ordnen(k, 0, kinder);
}

// Reasons below the rules' reach, in one pass down, where the passes by
// depth do not serve.
void gruende_der_reihe_nach(Knoten* k, std::size_t n, const Feld<uint8_t>& tiefe, unsigned ab) {
    for (std::size_t i = 1; i < n; ++i) {
        if (tiefe[i] < ab) continue;
        const uint8_t g = k[k[i].eltern].schutzgrund;
        if (gibt_weiter(g)) k[i].schutzgrund = g;
    }
}

} // namespace

void nach_groesse_sortieren(std::vector<uint32_t>& ids, const Feld<Knoten>& knoten) {
    std::stable_sort(ids.begin(), ids.end(), GroesseAbsteigend{knoten.data()});
}

void baum_abschliessen(Baum& b, const Schutzregeln& regeln, Feld<uint8_t>* gegeben) {
    const std::size_t n = b.knoten.size();
    if (n == 0) return;
    MESSEN(double m0 = mjetzt());
    Knoten* k = b.knoten.data();

    // 1. kinds: every file on its own, so the work is spread over threads.
    // In the same pass, while each node and its name are at hand: the chains
    // are emptied, the marks cleared, and what the name alone gives towards
    // the protection reason is kept in the reason's place for the pass down.
    Feld<uint8_t> eigen;
    Feld<uint8_t>& tiefe = gegeben && gegeben->size() == n ? *gegeben : eigen;
    const uint8_t* tiefen = tiefe.empty() ? nullptr : tiefe.data();
    Weitergebend weitergebend{};
    in_stuecken(n, [&b, k, tiefen, &weitergebend](std::size_t von, std::size_t bis) {
        for (std::size_t i = von; i < bis; ++i) {
            Knoten& c = k[i];
            const std::u16string_view name = b.name_von(static_cast<uint32_t>(i));
            c.erstes_kind = c.naechster = KEIN;
            c.flags &= static_cast<uint16_t>(~ENTHAELT);
            if (!(c.flags & ORDNER)) c.art = art_aus_name(name);
            c.schutzgrund = schutz_namensgrund(c, name);
            if (tiefen && gibt_weiter(c.schutzgrund))
                weitergebend[tiefen[i]].store(true, std::memory_order_relaxed);
        }
    });
    MESSEN(double m1 = mjetzt());
    // 5, first half. The reasons need only the parents-first order, not the
    // totals or chains, so they go first and the marks join the pass back.
    // Depths the builder recorded spare the serial pass every node below the
    // rules' reach: those get their reasons by depth over threads.
    const unsigned faeden = faeden_fuer(n);
    unsigned tiefste = 255;
    if (&tiefe == gegeben) tiefste = *std::max_element(tiefe.begin(), tiefe.end());
    const bool gegeben_nutzen = tiefste < 255;
    const unsigned flach = schutzgruende_setzen(b, regeln, tiefe, true, gegeben_nutzen);
    if (!gegeben_nutzen) tiefste = *std::max_element(tiefe.begin(), tiefe.end());
    MESSEN(double m2 = mjetzt());

    // 2 to 4 and the marks: by depth over threads where the tree is large
    // and every depth was counted, else in one backward pass.
    if (faeden > 1 && tiefste < 255) {
        nach_tiefe(k, n, tiefe, tiefste, flach + 1, weitergebend, faeden);
    } else {
        if (flach < tiefste) gruende_der_reihe_nach(k, n, tiefe, flach + 1);
        summen_der_reihe_nach(k, n);
    }
    MESSEN(double m3 = mjetzt();
           std::fprintf(stderr, "abschluss: arten %.2f ms, gruende %.2f ms, summen %.2f ms\n", m1 - m0,
                        m2 - m1, m3 - m2));

    baum_pruefen_debug(b, "the finishing step");
}
