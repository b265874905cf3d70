#include "kern/abschluss.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "kern/pool.hpp"
#include "kern/typen.hpp"
#include "kern/warten.hpp"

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

// Runs f(von, bis) over [0, n) on the core's pool: one thread per 8,192
// nodes at most (below that a thread costs more than it saves), in pieces
// small enough that a slow stretch (long names, big folders) spreads. A
// failure in any piece ends the finishing step with its cause.
constexpr std::size_t STUECK = 1 << 14;
// The pieces of the passes over runs of siblings are smaller: a round of
// one depth finds few runs in each, and a tree of /usr's size (170,000
// nodes) must still give every thread some.
constexpr std::size_t LAUF_STUECK = 1 << 12;

unsigned faeden_fuer(std::size_t n) {
    constexpr std::size_t MINDESTENS = 1 << 13;
    return static_cast<unsigned>(std::min<std::size_t>(
        {std::max(1u, std::thread::hardware_concurrency()), 16, (n + MINDESTENS - 1) / MINDESTENS}));
}

template <class F> void in_stuecken(std::size_t n, F&& f) {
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

// A function object, so that the sort inlines it.
constexpr struct {
    bool operator()(const Schluessel& a, const Schluessel& b) const {
        return a.groesse != b.groesse ? a.groesse > b.groesse : a.id < b.id;
    }
} groesser_zuerst;

// Sorts keys that stand in ascending id order by size descending, ties by
// id: a stable radix sort by the size alone, a byte a pass, leaving out the
// bytes every key shares (most sizes use four or five of eight). Large
// folders are sorted this way, in a handful of sequential passes instead
// of some twenty rounds of comparisons.
void nach_bytes_ordnen(std::vector<Schluessel>& kinder, std::vector<Schluessel>& puffer) {
    const std::size_t n = kinder.size();
    std::array<std::array<uint32_t, 256>, 8> zahl{};
    for (const Schluessel& s : kinder) {
        const uint64_t x = ~s.groesse;
        for (unsigned b = 0; b < 8; ++b)
            ++zahl[b][(x >> (8 * b)) & 0xFF];
    }
    puffer.resize(n);
    Schluessel* von = kinder.data();
    Schluessel* nach = puffer.data();
    for (unsigned b = 0; b < 8; ++b) {
        std::array<uint32_t, 256>& z = zahl[b];
        if (z[(~von[0].groesse >> (8 * b)) & 0xFF] == n) continue;
        uint32_t summe = 0;
        for (uint32_t& c : z)
            summe += std::exchange(c, summe);
        for (std::size_t i = 0; i < n; ++i)
            nach[z[(~von[i].groesse >> (8 * b)) & 0xFF]++] = von[i];
        std::swap(von, nach);
    }
    if (von != kinder.data()) kinder.swap(puffer);
}

// Puts one folder's keys in their order (effective size descending, ties
// by id; the ids differ, so every sort gives the same) and links its chain
// in it. `aufsteigend`: the keys stand in ascending id order.
void ordnen_und_verketten(Knoten* k, uint32_t p, std::vector<Schluessel>& kinder, bool aufsteigend = false,
                          std::vector<Schluessel>* puffer = nullptr) {
    if (kinder.size() <= 20) {
        for (std::size_t i = 1; i < kinder.size(); ++i) {
            Schluessel x = kinder[i];
            std::size_t j = i;
            while (j > 0 && groesser_zuerst(x, kinder[j - 1])) {
                kinder[j] = kinder[j - 1];
                --j;
            }
            kinder[j] = x;
        }
    } else if (aufsteigend && puffer && kinder.size() >= 256) {
        nach_bytes_ordnen(kinder, *puffer);
    } else {
        std::sort(kinder.begin(), kinder.end(), groesser_zuerst);
    }
    k[p].erstes_kind = kinder[0].id;
    for (std::size_t j = 0; j + 1 < kinder.size(); ++j)
        k[kinder[j].id].naechster = kinder[j + 1].id;
    k[kinder.back().id].naechster = KEIN;
}

// Sorts one folder's chain by effective size descending, ties by id. The
// keys are copied out first so the sort compares small records, not nodes.
void kette_ordnen(Knoten* k, uint32_t p, std::vector<Schluessel>& kinder) {
    uint32_t erstes = k[p].erstes_kind;
    if (erstes == KEIN || k[erstes].naechster == KEIN) return;
    kinder.clear();
    bool geordnet = true;
    for (uint32_t c = erstes; c != KEIN; c = k[c].naechster) {
        Schluessel s{wirksame_groesse(k[c]), c};
        if (!kinder.empty() && !groesser_zuerst(kinder.back(), s)) geordnet = false;
        kinder.push_back(s);
    }
    if (!geordnet) ordnen_und_verketten(k, p, kinder);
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

// Rounds over pieces that every thread of one pool call runs in the same
// order: per round, pieces handed out and pieces done. A thread waits only
// for pieces that another thread has begun, never for a thread to arrive,
// so a thread that never started holds nothing up. A piece that fails ends
// the step: after that round every thread sees it and stops.
class Runden {
  public:
    explicit Runden(unsigned runden) : vergeben_(runden), fertig_(runden) {}

    // False once any piece of this round or an earlier one has failed. A
    // thread that has waited a while sleeps until the round is done: a long
    // round (the serial one) then leaves the cores to the one thread at work
    // and to the machine's other programs.
    template <class F> bool runde(unsigned r, std::size_t stuecke, F&& stueck) {
        const auto alle = static_cast<uint32_t>(stuecke);
        for (std::size_t s; (s = vergeben_[r].fetch_add(1)) < stuecke;) {
            try {
                stueck(s);
            } catch (...) {
                fehlschlag_ = true;
            }
            if (fertig_[r].fetch_add(1, std::memory_order_release) + 1 == alle) wecken_alle(fertig_[r]);
        }
        for (unsigned i = 0;; ++i) {
            const uint32_t f = fertig_[r].load(std::memory_order_acquire);
            if (f >= alle) break;
            if (i < 64)
                std::this_thread::yield();
            else
                warten(fertig_[r], f);
        }
        return !fehlschlag_.load();
    }

    // Runs `arbeiter` on up to `faeden` threads of the pool, the caller one.
    template <class F> void ausfuehren(unsigned faeden, F&& arbeiter) {
        PoolAuftrag auftrag;
        auftrag.faeden = faeden;
        PoolBericht b = pool_stuecke(faeden, auftrag, [&](std::size_t, std::size_t) { arbeiter(); });
        if (!b.fehler.empty() || fehlschlag_) throw std::runtime_error("abschluss: out of memory");
    }

  private:
    std::vector<std::atomic<std::size_t>> vergeben_;
    std::vector<std::atomic<uint32_t>> fertig_;
    std::atomic<bool> fehlschlag_{false};
};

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
    const std::size_t stuecke = (n + STUECK - 1) / STUECK;
    // The depths down, then the depths up.
    Runden runden(2 * (tiefste + 1));
    auto arbeiter = [&] {
        // Every thread reads the flags of depth d - 1 after that round's
        // end, so all of them leave out the same rounds.
        for (unsigned d = gruende_ab; d <= tiefste; ++d) {
            if (d > gruende_ab && !weitergebend[d - 1].load(std::memory_order_relaxed)) continue;
            runden.runde(d, stuecke, [&](std::size_t s) {
                bool geerbt = false;
                je_tiefe<true>(tiefe.data(), s * STUECK, std::min(n, (s + 1) * STUECK),
                               static_cast<uint8_t>(d), [k, &geerbt](std::size_t i) {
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
            runden.runde(tiefste + 1 + d, stuecke, [&](std::size_t s) {
                Lauf lauf;
                je_tiefe<false>(tiefe.data(), s * STUECK, std::min(n, (s + 1) * STUECK),
                                static_cast<uint8_t>(d), [&](std::size_t i) {
                                    kette_ordnen(k, static_cast<uint32_t>(i), kinder);
                                    lauf.nehmen(k, static_cast<uint32_t>(i));
                                });
                lauf.ablegen(k);
            });
    };
    runden.ausfuehren(faeden, arbeiter);
    std::vector<Schluessel> kinder;
    kette_ordnen(k, 0, kinder);
}

// A tree in which every folder's children stand side by side, one run of
// ids each (the walk takes room for a whole listing at once), parents
// before children: the kinds pass notes where each run begins, piece by
// piece, grouped by the run's depth, so the totals visit the folders alone
// and read each one's children as one range. A parent met at the start of
// two runs, or not before its run, shows a tree of another form: then the
// step takes the passes by depth.
struct Laeufe {
    struct Stueck {
        std::vector<uint32_t> anfaenge; // by depth, then by id
        std::vector<uint32_t> ab;       // those of depth d: [ab[d], ab[d + 1]); none past its end
    };
    std::vector<Stueck> stuecke;
    std::vector<std::atomic<uint64_t>> eltern; // one bit a node: the parent of a run seen
    std::atomic<bool> zerstreut{false};

    explicit Laeufe(std::size_t n) : stuecke((n + LAUF_STUECK - 1) / LAUF_STUECK), eltern((n + 63) / 64) {}

    // In the kinds pass: node i begins a run.
    void beginnt(const Knoten* k, std::size_t i, std::vector<uint32_t>& anfaenge) {
        const uint32_t p = k[i].eltern;
        const uint64_t bit = uint64_t{1} << (p % 64);
        if (p >= i || (eltern[p / 64].fetch_or(bit, std::memory_order_relaxed) & bit))
            zerstreut.store(true, std::memory_order_relaxed);
        else
            anfaenge.push_back(static_cast<uint32_t>(i));
    }
    // At the end of a piece: its runs, ordered by depth.
    void ablegen(std::size_t von, const uint8_t* tiefe, const std::vector<uint32_t>& anfaenge) {
        if (anfaenge.empty()) return;
        Stueck& st = stuecke[von / LAUF_STUECK];
        unsigned tiefste = 0;
        for (uint32_t a : anfaenge)
            tiefste = std::max<unsigned>(tiefste, tiefe[a]);
        st.ab.assign(tiefste + 2, 0);
        for (uint32_t a : anfaenge)
            ++st.ab[tiefe[a] + 1];
        for (unsigned d = 1; d < st.ab.size(); ++d)
            st.ab[d] += st.ab[d - 1];
        st.anfaenge.resize(anfaenge.size());
        std::vector<uint32_t> stelle(st.ab.begin(), st.ab.end() - 1);
        for (uint32_t a : anfaenge)
            st.anfaenge[stelle[tiefe[a]]++] = a;
    }
    // The deepest run's depth: every node but the root stands in a run.
    unsigned tiefste() const {
        std::size_t t = 0;
        for (const Stueck& st : stuecke)
            t = std::max(t, st.ab.size());
        return t < 2 ? 0 : static_cast<unsigned>(t - 2);
    }
    // f(a) for the first node of each run of depth d in piece s. Runs are
    // short and lie apart, so the processor's own prefetching does not find
    // them: the first nodes of the run after next are fetched meanwhile,
    // and the folder of the next run, whose first node has arrived by then.
    template <class F> void je_lauf(const Knoten* k, std::size_t n, std::size_t s, unsigned d, F&& f) const {
        const Stueck& st = stuecke[s];
        if (d + 1 >= st.ab.size()) return;
        const uint32_t bis = st.ab[d + 1];
        for (uint32_t j = st.ab[d]; j < bis; ++j) {
            if (j + 1 < bis) __builtin_prefetch(&k[k[st.anfaenge[j + 1]].eltern], 1);
            if (j + 2 < bis)
                for (std::size_t i = st.anfaenge[j + 2], ende = std::min(n, i + 8); i < ende; ++i)
                    __builtin_prefetch(&k[i], 1);
            f(st.anfaenge[j]);
        }
    }
};

// The run of children beginning at `a`, all complete: they take their
// folder's reason where it passes down (`erben`, below the rules' reach),
// are summed into it and linked in their order. The run is measured first,
// so the keys take their room at once: memory never touched before costs a
// page fault a page, and a growing array of a large folder's keys would
// touch each page twice or more.
void lauf_abschliessen(Knoten* k, std::size_t n, uint32_t a, bool erben, std::vector<Schluessel>& kinder,
                       std::vector<Schluessel>& puffer) {
    const uint32_t p = k[a].eltern;
    std::size_t ende = a + 1;
    while (ende < n && k[ende].eltern == p)
        ++ende;
    Knoten& e = k[p];
    const uint8_t g = e.schutzgrund;
    erben = erben && gibt_weiter(g);
    uint64_t groesse = 0, belegt = 0, zeit = e.zeit;
    uint32_t dateien = 0;
    bool enthaelt = false, geordnet = true;
    kinder.resize(ende - a);
    for (std::size_t i = a; i < ende; ++i) {
        Knoten& c = k[i];
        if (erben) c.schutzgrund = g;
        const Schluessel s{wirksame_groesse(c), static_cast<uint32_t>(i)};
        groesse = satt_addieren(groesse, s.groesse);
        belegt = satt_addieren(belegt, wirksam_belegt(c));
        dateien = satt_addieren(dateien, c.dateien);
        zeit = std::max(zeit, c.zeit);
        enthaelt |= enthaelt_geschuetztes(c);
        if (i > a && !groesser_zuerst(kinder[i - a - 1], s)) geordnet = false;
        kinder[i - a] = s;
    }
    if (geordnet) {
        e.erstes_kind = a;
        for (std::size_t i = a; i + 1 < ende; ++i)
            k[i].naechster = static_cast<uint32_t>(i + 1);
        k[ende - 1].naechster = KEIN;
    } else {
        if (kinder.size() >= 256) puffer.reserve(kinder.size());
        ordnen_und_verketten(k, p, kinder, true, &puffer);
    }
    e.groesse = satt_addieren(e.groesse, groesse);
    e.belegt = satt_addieren(e.belegt, belegt);
    e.dateien = satt_addieren(e.dateien, dateien);
    e.zeit = zeit;
    if (enthaelt) e.flags |= ENTHAELT;
}

// The kinds pass over the nodes [von, bis). In the same pass, while each
// node and its name are at hand: the chains are emptied, the marks
// cleared, what the name alone gives towards the protection reason is kept
// in the reason's place for the pass down, and (`laeufe`) the runs of
// siblings are noted.
void arten_stueck(const Baum& b, Knoten* k, const uint8_t* tiefen, Weitergebend& weitergebend, Laeufe* laeufe,
                  std::size_t von, std::size_t bis) {
    std::vector<uint32_t> anfaenge;
    uint32_t vorher = von > 0 ? k[von - 1].eltern : KEIN;
    for (std::size_t i = von; i < bis; ++i) {
        Knoten& c = k[i];
        if (laeufe && i > 0 && c.eltern != vorher) laeufe->beginnt(k, i, anfaenge);
        vorher = c.eltern;
        const std::u16string_view name = b.name_von(static_cast<uint32_t>(i));
        c.erstes_kind = c.naechster = KEIN;
        c.flags &= static_cast<uint16_t>(~ENTHAELT);
        if (!(c.flags & ORDNER)) c.art = art_aus_name(name);
        c.schutzgrund = schutz_namensgrund(c, name);
        if (tiefen && gibt_weiter(c.schutzgrund))
            weitergebend[tiefen[i]].store(true, std::memory_order_relaxed);
    }
    if (laeufe) laeufe->ablegen(von, tiefen, anfaenge);
}

// What the serial step between the kinds and the totals leaves for all.
struct Mitte {
    unsigned tiefste = 255;
    unsigned flach = 255;
    bool nach_laeufen = false;
};

// Steps 1 to 5 for a tree whose builder says its siblings stand side by
// side, on one set of threads (starting them costs a millisecond on a busy
// machine, once). The kinds pass; then one thread sets the reasons within
// the rules' reach while the others wait; then, where the runs hold, the
// reasons below go down over the folders alone: a folder of depth e with
// children takes its parent's reason where that passes down, and its files
// and empty folders take theirs from it on the way up, which reads them
// anyway. Up: when depth d begins, every folder below it is complete, so
// the runs of depth d are summed into their folders, each written by its
// run alone. Answers what the caller needs to finish a tree whose runs do
// not hold, else nullopt.
std::optional<Mitte> am_stueck_abschliessen(Baum& b, const Schutzregeln& regeln, Feld<uint8_t>& tiefe,
                                            Weitergebend& weitergebend) {
    const std::size_t n = b.knoten.size();
    Knoten* k = b.knoten.data();
    Laeufe laeufe(n);
    const std::size_t stuecke = laeufe.stuecke.size();
    Mitte m;
    Runden runden(2 + 2 * 256);
    MESSEN(double m0 = mjetzt(); double m1 = 0; double m2 = 0);
    auto arbeiter = [&] {
        if (!runden.runde(0, stuecke, [&](std::size_t s) {
                arten_stueck(b, k, tiefe.data(), weitergebend, &laeufe, s * LAUF_STUECK,
                             std::min(n, (s + 1) * LAUF_STUECK));
            }))
            return;
        if (!runden.runde(1, 1, [&](std::size_t) {
                MESSEN(m1 = mjetzt());
                m.tiefste =
                    laeufe.zerstreut ? *std::max_element(tiefe.begin(), tiefe.end()) : laeufe.tiefste();
                const bool gegeben = m.tiefste < 255;
                m.flach = schutzgruende_im_abschluss_setzen(b, regeln, tiefe, m.tiefste);
                if (!gegeben) m.tiefste = *std::max_element(tiefe.begin(), tiefe.end());
                m.nach_laeufen = gegeben && !laeufe.zerstreut;
                MESSEN(m2 = mjetzt());
            }))
            return;
        if (!m.nach_laeufen) return;
        const unsigned tiefste = m.tiefste, flach = m.flach;
        for (unsigned e = flach + 1; e < tiefste; ++e) {
            if (e > flach + 1 && !weitergebend[e - 1].load(std::memory_order_relaxed)) continue;
            runden.runde(1 + e, stuecke, [&](std::size_t s) {
                bool geerbt = false;
                laeufe.je_lauf(k, n, s, e + 1, [k, &geerbt](uint32_t a) {
                    Knoten& p = k[k[a].eltern];
                    const uint8_t g = k[p.eltern].schutzgrund;
                    if (gibt_weiter(g)) {
                        p.schutzgrund = g;
                        geerbt = true;
                    }
                });
                if (geerbt) weitergebend[e].store(true, std::memory_order_relaxed);
            });
        }
        std::vector<Schluessel> kinder, puffer;
        for (unsigned d = tiefste; d >= 1; --d)
            runden.runde(1 + 256 + d, stuecke, [&](std::size_t s) {
                laeufe.je_lauf(k, n, s, d,
                               [&](uint32_t a) { lauf_abschliessen(k, n, a, d > flach, kinder, puffer); });
            });
    };
    runden.ausfuehren(faeden_fuer(n), arbeiter);
    MESSEN(std::fprintf(stderr, "abschluss: arten %.2f ms, gruende %.2f ms, summen %.2f ms\n", m1 - m0,
                        m2 - m1, mjetzt() - m2));
    if (m.nach_laeufen) return std::nullopt;
    return m;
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

void baum_abschliessen(Baum& b, const Schutzregeln& regeln, Feld<uint8_t>* gegeben, bool am_stueck) {
    const std::size_t n = b.knoten.size();
    if (n == 0) return;
    Knoten* k = b.knoten.data();
    Feld<uint8_t> eigen;
    Feld<uint8_t>& tiefe = gegeben && gegeben->size() == n ? *gegeben : eigen;
    const uint8_t* tiefen = tiefe.empty() ? nullptr : tiefe.data();
    Weitergebend weitergebend{};
    const unsigned faeden = faeden_fuer(n);
    unsigned tiefste, flach;
    if (am_stueck && tiefen) {
        std::optional<Mitte> m = am_stueck_abschliessen(b, regeln, tiefe, weitergebend);
        if (!m) {
            baum_pruefen_debug(b, "the finishing step");
            return;
        }
        tiefste = m->tiefste;
        flach = m->flach;
    } else {
        // 1. kinds: every file on its own, so the work is spread over threads.
        MESSEN(double m0 = mjetzt());
        in_stuecken(n, [&](std::size_t von, std::size_t bis) {
            arten_stueck(b, k, tiefen, weitergebend, nullptr, von, bis);
        });
        MESSEN(double m1 = mjetzt());
        // 5, first half. The reasons need only the parents-first order, not
        // the totals or chains, so they go first and the marks join the pass
        // back. Depths the builder recorded spare the serial pass every node
        // below the rules' reach: those get their reasons by depth over
        // threads.
        tiefste = 255;
        if (&tiefe == gegeben) tiefste = *std::max_element(tiefe.begin(), tiefe.end());
        const bool gegeben_nutzen = tiefste < 255;
        flach = schutzgruende_im_abschluss_setzen(b, regeln, tiefe, tiefste);
        if (!gegeben_nutzen) tiefste = *std::max_element(tiefe.begin(), tiefe.end());
        MESSEN(std::fprintf(stderr, "abschluss: arten %.2f ms, gruende %.2f ms\n", m1 - m0, mjetzt() - m1));
    }

    // 2 to 4 and the marks: by depth over threads where the tree is large
    // and every depth was counted, else in one backward pass.
    MESSEN(double m2 = mjetzt());
    if (faeden > 1 && tiefste < 255) {
        nach_tiefe(k, n, tiefe, tiefste, flach + 1, weitergebend, faeden);
    } else {
        if (flach < tiefste) gruende_der_reihe_nach(k, n, tiefe, flach + 1);
        summen_der_reihe_nach(k, n);
    }
    MESSEN(std::fprintf(stderr, "abschluss: summen %.2f ms\n", mjetzt() - m2));

    baum_pruefen_debug(b, "the finishing step");
}
