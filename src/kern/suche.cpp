#include "kern/suche.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_set>
#include <utility>

#include "kern/abschluss.hpp"
#include "kern/sperre.hpp"
#include "kern/text.hpp"
#include "kern/warten.hpp"

namespace {

#ifdef QUARN_WALK_MESSEN
// Where a walk's time goes, compiled in only for measurement (configure a
// build folder with -DCMAKE_CXX_FLAGS=-DQUARN_WALK_MESSEN): listing, writing
// nodes, growing the arrays, waiting for the lock and sleeping, summed over
// all workers, and the phases of the whole call; printed to stderr. With
// QUARN_WALK_ZEITLINIE set, every listing of over 1 ms and every sleep is
// printed with its start, which shows what the walk's end waits for.
struct Messung {
    std::atomic<uint64_t> stapel_warten{0}, lesen{0}, bauen{0}, wachsen{0};
    std::atomic<uint64_t> stapel_umkaempft{0}, schlafen{0}, halten{0}, melden{0}, schlafzeit{0};
    uint64_t beginn = 0; // the walk's start
    static uint64_t jetzt() {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
} messung;
template <class Sperre>
void messend_sperren(Sperre& s, std::atomic<uint64_t>& warten, std::atomic<uint64_t>& umkaempft) {
    if (s.try_lock()) return;
    uint64_t t0 = Messung::jetzt();
    s.lock();
    warten.fetch_add(Messung::jetzt() - t0, std::memory_order_relaxed);
    umkaempft.fetch_add(1, std::memory_order_relaxed);
}
#define MESSEN(x) x
#else
#define MESSEN(x)
#endif

struct Auftrag {
    uint32_t knoten;
    std::u16string pfad;
    uint8_t tiefe = 0; // the folder's depth, 255 for 255 and deeper
    bool geraet_bekannt = false;
    uint64_t geraet = 0; // its file system, as the lister found its parent's
    uint64_t umfang = 0; // the size of its own listing, where the system gives one
};

// A folder whose own listing takes this many bytes holds some two thousand
// entries or more. Such folders are listed first, biggest first: one of
// them taken late, while the other workers run out of folders, would be all
// that is left of the walk for as long as it takes (a man page folder of
// 18,000 entries was the end of /usr's walk).
constexpr uint64_t GROSSER_UMFANG = 64 * 1024;

// Where one folder's nodes and names go.
struct Platz {
    Knoten* knoten = nullptr;
    char16_t* namen = nullptr;
    uint8_t* tiefen = nullptr;
    uint32_t erste_id = 0;
    uint32_t name_basis = 0;
    // Fresh room ahead of all writers that this worker backs with pages
    // before it writes (see `vorfuellen_nehmen`); none where `laenge` is 0.
    struct Voraus {
        char* von = nullptr;
        std::size_t laenge = 0;
    } voraus[2];
};

// The walk's shared state. One lock guards the stack of folders and the room
// of the tree under construction: a worker takes it once per folder, to hand
// in what it listed (room for its nodes and names, the jobs of its
// subfolders) and to take its next job. The nodes are written after the lock
// is released, beside the other workers writing theirs, so page faults on
// fresh memory and the copies run in parallel, and a worker put to sleep by
// the scheduler holds nobody up. The arrays move only when they grow: the
// grower holds the lock, so nobody takes new room, and waits until
// `schreibende` shows the writes under way done. No node is written by
// anyone but the worker that took its room, so failed listings are marked
// once the walk is over.
struct Walk {
    // Read by every worker all the time and written by none: kept off the
    // cache lines that the lock and the counters pull from core to core.
    const Suchauftrag& a;

    alignas(64) Kurzsperre sperre;
    std::vector<Auftrag> auftraege;
    // Jobs of folders of at least `GROSSER_UMFANG`, by that size ascending,
    // taken before the others.
    std::vector<Auftrag> grosse;
    uint64_t aktiv = 0;
    uint64_t schlafende = 0;
    std::atomic<uint32_t> weckwort{0};

    Baum baum;
    // Each node's depth, beside the nodes, for the finishing step; it grows
    // with them, so its room too is written without the lock.
    Feld<uint8_t> tiefen;
    std::size_t knoten = 0; // nodes given out; the arrays' counts are set at the end
    std::size_t namen = 0;  // name units given out
    // Bytes from the start of the node and the name array up to which a
    // worker has been sent to back the room with pages.
    std::size_t vorgefuellt[2] = {0, 0};
    alignas(64) std::atomic<uint32_t> schreibende{0};
    alignas(64) std::vector<uint32_t> gesperrte; // nodes of folders whose listing failed
    // Files with an identity, from all workers: the hard-link pass looks at
    // these alone instead of at every node.
    std::vector<uint32_t> kandidaten;

    // Set when the walk must end early for a reason of its own (overflow, a
    // failing worker): pending jobs are dropped as on a cancel.
    alignas(64) std::atomic<bool> stopp{false};
    std::mutex fehler_sperre;
    std::string fehler;

    explicit Walk(const Suchauftrag& auftrag) : a(auftrag) {}

    bool beenden_gewuenscht() const {
        return a.fortschritt->abbrechen.load(std::memory_order_relaxed) ||
               stopp.load(std::memory_order_relaxed);
    }
    void scheitern(const char* text) {
        {
            std::lock_guard<std::mutex> g(fehler_sperre);
            if (fehler.empty()) fehler = text;
        }
        stopp.store(true);
    }
};

// One listed folder on its way from its listing to its nodes.
struct Fach {
    Ordnerliste liste;
    std::vector<char16_t> gekuerzt;
    // Jobs of the listed folder's subfolders; `knoten` holds the entry's
    // index until the folder's room is known.
    std::vector<Auftrag> neue_auftraege;
    bool offen = false;     // a listed folder waits to be handed in
    uint32_t ordner = 0;    // its node
    uint8_t tiefe = 0;      // its depth
    uint32_t code = 0;      // its listing's error code
    bool kurz = false;      // its names are taken from `gekuerzt`
    bool schreiben = false; // its room is taken and waits for its nodes
    Platz platz;
    const std::vector<char16_t>& namen() const { return kurz ? gekuerzt : liste.namen; }
};

// Folders a worker takes from the stack at once, at most. While the stack is
// deep, the workers wait for the lock more than for work: taking a few jobs
// and handing their folders in together takes the lock once for them all.
constexpr std::size_t BUENDEL = 4;

// One worker's state, reused from folder to folder.
struct Arbeitsplatz {
    std::unique_ptr<std::byte[]> puffer{new std::byte[LESEPUFFER_GROESSE]};
    std::array<Fach, BUENDEL> faecher;
    std::array<Auftrag, BUENDEL> jobs; // taken, listed into the same places of `faecher`
    // Nodes this worker wrote that may be further links of one file.
    std::vector<uint32_t> kandidaten;
    // Progress not yet added to the shared counters, whose cache lines
    // every worker's add would pull over: handed in every few folders and
    // before the worker sleeps or ends.
    uint64_t dateien = 0, bytes = 0, ordner_gezaehlt = 0;
    bool gemeldet = false;
    Arbeitsplatz() {
        faecher[0].liste.eintraege.reserve(256);
        faecher[0].liste.namen.reserve(256 * 16);
    }
};

// With the lock held: waits for the writes under way, then gives both
// arrays room for at least the given counts. They grow fourfold: every
// growth holds all workers up, and room not written costs address space
// only, never memory.
void wachsen(Walk& w, std::size_t knoten, std::size_t namen) {
    MESSEN(uint64_t m0 = Messung::jetzt(); struct Ende {
        uint64_t m0;
        ~Ende() {
            messung.wachsen.fetch_add(Messung::jetzt() - m0);
        }
    } ende{m0});
    for (unsigned i = 0; w.schreibende.load(std::memory_order_acquire) != 0; ++i)
        if (i > 64) std::this_thread::yield();
    if (knoten > w.baum.knoten.capacity())
        w.baum.knoten.reserve(std::max(knoten, w.baum.knoten.capacity() * 4));
    w.tiefen.reserve(w.baum.knoten.capacity());
    if (namen > w.baum.namen.capacity()) w.baum.namen.reserve(std::max(namen, w.baum.namen.capacity() * 4));
}

// With the lock held, once a folder's room is taken and will be written:
// when the room given out in one of the arrays comes within one stretch of
// what has been backed with pages, this worker is sent to back the next two
// stretches before it writes. It counts among the writers until it has, so
// no growth moves the array under the call. Only a stretch or two beyond the
// room given out is ever backed: room backed but never written costs memory.
void vorfuellen_nehmen(Walk& w, Platz& p, int feld, char* anfang, std::size_t vergeben, std::size_t platz) {
    constexpr std::size_t STRECKE[2] = {128 * 1024, 32 * 1024}; // nodes, names
    std::size_t& bis_hier = w.vorgefuellt[feld];
    p.voraus[feld] = {};
    if (vergeben + STRECKE[feld] <= bis_hier) return;
    const std::size_t von = std::max(bis_hier, vergeben);
    const std::size_t bis = std::min(platz, von + 2 * STRECKE[feld]);
    if (bis <= von) return;
    bis_hier = bis;
    p.voraus[feld] = {anfang + von, bis - von};
    w.schreibende.fetch_add(1, std::memory_order_relaxed);
}

void vorfuellen_verteilen(Walk& w, Platz& p) {
    vorfuellen_nehmen(w, p, 0, reinterpret_cast<char*>(w.baum.knoten.data()), w.knoten * sizeof(Knoten),
                      w.baum.knoten.capacity() * sizeof(Knoten));
    vorfuellen_nehmen(w, p, 1, reinterpret_cast<char*>(w.baum.namen.data()), w.namen * sizeof(char16_t),
                      w.baum.namen.capacity() * sizeof(char16_t));
}

// With the lock held: makes room for at least `knoten` nodes and `namen`
// units more. Answers the walk's cause of failure when ids or name offsets
// would pass 32 bits ("ueberlauf") or memory runs out ("fehler"), else null.
const char* platz_machen(Walk& w, std::size_t knoten, std::size_t namen) {
    // Ids must stay below 0xFFFFFFFF (which means none), name offsets fit 32 bits.
    if (w.knoten + knoten >= KEIN || w.namen + namen > UINT32_MAX) return "ueberlauf";
    if (w.knoten + knoten <= w.baum.knoten.capacity() && w.namen + namen <= w.baum.namen.capacity())
        return nullptr;
    try {
        wachsen(w, w.knoten + knoten, w.namen + namen);
    } catch (...) {
        return "fehler";
    }
    return nullptr;
}

// With the lock held, in room `platz_machen` made: takes room for `n` nodes
// and `namen` units.
void platz_nehmen(Walk& w, std::size_t n, std::size_t namen, Platz& p) {
    p.erste_id = static_cast<uint32_t>(w.knoten);
    p.name_basis = static_cast<uint32_t>(w.namen);
    p.knoten = w.baum.knoten.data() + w.knoten;
    p.namen = w.baum.namen.data() + w.namen;
    p.tiefen = w.tiefen.data() + w.knoten;
    w.knoten += n;
    w.namen += namen;
}

// Cuts the listing's names to 65535 units where one is longer.
void namen_kuerzen(Fach& ap) {
    ap.kurz = false;
    for (const Ordnereintrag& e : ap.liste.eintraege)
        ap.kurz |= e.name_laenge > MAX_NAME_LAENGE;
    if (!ap.kurz) return;
    ap.gekuerzt.clear();
    for (const Ordnereintrag& e : ap.liste.eintraege) {
        std::u16string_view name = ap.liste.name(e);
        ap.gekuerzt.insert(ap.gekuerzt.end(), name.begin(),
                           name.begin() + std::min<std::size_t>(name.size(), MAX_NAME_LAENGE));
    }
}

uint8_t kind_tiefe(uint8_t tiefe) {
    return tiefe == 255 ? 255 : static_cast<uint8_t>(tiefe + 1);
}

// Without the lock: makes the place ready for the job's folder, which is
// handed in as listed so far. A job taken but not listed, because the walk
// ends early or its listing failed, goes in as a folder without entries; the
// walk's tree is not kept then.
void fach_beginnen(Fach& f, const Auftrag& job) {
    f.offen = true;
    f.ordner = job.knoten;
    f.tiefe = job.tiefe;
    f.code = 0;
    f.kurz = false;
    f.liste.leeren();
    f.neue_auftraege.clear();
}

// Without the lock: lists the job's folder and prepares its subfolders' jobs.
void lesen(Walk& w, std::byte* puffer, Fach& ap, const Auftrag& job) {
    fach_beginnen(ap, job);
    ap.liste.geraet = job.geraet;
    ap.liste.geraet_bekannt = job.geraet_bekannt;
    MESSEN(uint64_t m0 = Messung::jetzt());
    ap.code = w.a.lister->ordner_lesen(job.pfad, puffer, ap.liste);
    MESSEN(messung.lesen.fetch_add(Messung::jetzt() - m0, std::memory_order_relaxed);
           if (std::getenv("QUARN_WALK_ZEITLINIE") && Messung::jetzt() - m0 > 1000000) {
               std::string t;
               utf16_zu_text_anhaengen(job.pfad, t);
               std::fprintf(stderr, "lang %.1f +%.2f ms %zu %s\n", (m0 - messung.beginn) / 1e6,
                            (Messung::jetzt() - m0) / 1e6, ap.liste.eintraege.size(), t.c_str());
           });
    namen_kuerzen(ap);
    for (std::size_t i = 0; i < ap.liste.eintraege.size(); ++i) {
        const Ordnereintrag& e = ap.liste.eintraege[i];
        uint16_t f = eintrag_flags(e.attribute, e.reparse_tag, w.a.unterordner);
        if ((f & ORDNER) && !(f & (VERWEIS | UNGELESEN))) {
            Auftrag neu{static_cast<uint32_t>(i), job.pfad,        kind_tiefe(job.tiefe),
                        ap.liste.geraet_bekannt,  ap.liste.geraet, e.groesse};
            pfad_anfuegen(neu.pfad, ap.liste.name(e), w.a.pfadregeln);
            ap.neue_auftraege.push_back(std::move(neu));
        }
    }
}

// With the lock held: the stack of jobs, with the big folders' on top.
void auftrag_ablegen(Walk& w, Auftrag&& j) {
    // A lone worker waits for nobody: it keeps the stack's order.
    if (j.umfang < GROSSER_UMFANG || w.a.arbeiter < 2) {
        w.auftraege.push_back(std::move(j));
        return;
    }
    auto vor = std::upper_bound(w.grosse.begin(), w.grosse.end(), j.umfang,
                                [](uint64_t u, const Auftrag& a) { return u < a.umfang; });
    w.grosse.insert(vor, std::move(j));
}
Auftrag auftrag_nehmen(Walk& w) {
    std::vector<Auftrag>& von = w.grosse.empty() ? w.auftraege : w.grosse;
    Auftrag j = std::move(von.back());
    von.pop_back();
    return j;
}
std::size_t auftraege_zahl(const Walk& w) {
    return w.auftraege.size() + w.grosse.size();
}

// With the lock held: hands in the listed folder, its room and its jobs.
void abgeben(Walk& w, Fach& ap) {
    ap.offen = false;
    --w.aktiv;
    const std::size_t n = ap.liste.eintraege.size();
    try {
        if (ap.code != 0) w.gesperrte.push_back(ap.ordner);
        platz_nehmen(w, n, ap.namen().size(), ap.platz);
        for (Auftrag& j : ap.neue_auftraege) {
            j.knoten += ap.platz.erste_id;
            auftrag_ablegen(w, std::move(j));
        }
    } catch (...) {
        // out of memory: the walk fails, and the room stays unwritten
        w.scheitern("fehler");
        return;
    }
    ap.neue_auftraege.clear();
    if (n > 0) {
        ap.schreiben = true;
        w.schreibende.fetch_add(1, std::memory_order_relaxed);
        vorfuellen_verteilen(w, ap.platz);
    }
}

// With the lock held: hands in every folder this worker listed. Room for
// all of them is made first: a growth waits until all room taken is
// written, and this worker writes what it hands in only once it has let
// the lock go, so a growth between two of its folders would wait for ever.
void alle_abgeben(Walk& w, Arbeitsplatz& ap) {
    std::size_t knoten = 0, namen = 0, offen = 0;
    for (const Fach& f : ap.faecher)
        if (f.offen) {
            ++offen;
            knoten += f.liste.eintraege.size();
            namen += f.namen().size();
        }
    if (offen == 0) return;
    const char* fehler = platz_machen(w, knoten, namen);
    for (Fach& f : ap.faecher) {
        if (!f.offen) continue;
        if (!fehler) {
            abgeben(w, f);
            continue;
        }
        f.offen = false; // the walk fails, and the room stays untaken
        --w.aktiv;
    }
    if (fehler) w.scheitern(fehler);
}

// Without the lock: writes the handed-in folder's nodes and names into its
// room, and counts its files and bytes.
void schreiben(Walk& w, Arbeitsplatz& platz, Fach& ap) {
    MESSEN(uint64_t m0 = Messung::jetzt());
    Platz& p = ap.platz;
    for (Platz::Voraus& v : p.voraus)
        if (v.laenge != 0) {
            w.a.lister->vorfuellen(v.von, v.laenge);
            v = {};
            w.schreibende.fetch_sub(1, std::memory_order_release);
        }
    uint64_t dateien = 0, bytes = 0;
    uint32_t versatz = 0;
    Knoten* ziel = p.knoten;
    for (const Ordnereintrag& e : ap.liste.eintraege) {
        uint16_t f = eintrag_flags(e.attribute, e.reparse_tag, w.a.unterordner);
        Knoten k;
        if (!(f & ORDNER)) {
            ++dateien;
            if (!(f & CLOUD)) bytes += e.groesse;
            k.groesse = e.groesse;
            k.belegt = e.belegt;
            k.dateien = 1;
        }
        k.zeit = e.zeit;
        k.kennung = e.datei_id;
        k.eltern = ap.ordner;
        k.name_laenge = static_cast<uint16_t>(std::min<uint32_t>(e.name_laenge, MAX_NAME_LAENGE));
        k.name_start = p.name_basis + (ap.kurz ? versatz : e.name_start);
        versatz += k.name_laenge;
        k.flags = f;
        if (!e.einzeln && hartlink_kandidat(k))
            platz.kandidaten.push_back(p.erste_id + static_cast<uint32_t>(ziel - p.knoten));
        *ziel++ = k;
    }
    const std::vector<char16_t>& namen = ap.namen();
    std::memcpy(p.namen, namen.data(), namen.size() * sizeof(char16_t));
    std::memset(p.tiefen, kind_tiefe(ap.tiefe), ap.liste.eintraege.size());
    w.schreibende.fetch_sub(1, std::memory_order_release);
    ap.schreiben = false;
    MESSEN(messung.bauen.fetch_add(Messung::jetzt() - m0, std::memory_order_relaxed));

    platz.dateien += dateien;
    platz.bytes += bytes;
}

// With the lock held, at the worker's end.
void kandidaten_abgeben(Walk& w, Arbeitsplatz& ap) {
    try {
        w.kandidaten.insert(w.kandidaten.end(), ap.kandidaten.begin(), ap.kandidaten.end());
    } catch (...) {
        w.scheitern("fehler");
    }
}

void fortschritt_abgeben(Fortschritt& fs, Arbeitsplatz& ap) {
    if (ap.ordner_gezaehlt)
        fs.ordner.fetch_add(std::exchange(ap.ordner_gezaehlt, 0), std::memory_order_relaxed);
    if (ap.dateien) fs.dateien.fetch_add(std::exchange(ap.dateien, 0), std::memory_order_relaxed);
    if (ap.bytes) fs.bytes.fetch_add(std::exchange(ap.bytes, 0), std::memory_order_relaxed);
}

// Folders listed every this many hand in their progress, and the path shown
// as being listed: a progress view shows a few times a second what some
// ten thousand folders a second would otherwise write.
constexpr uint64_t MELDEN_ALLE = 16;

// A worker's first folder is shown at once, so a walk of few folders shows one.
void fortschritt_melden(Fortschritt& fs, Arbeitsplatz& ap, const Auftrag& job) {
    if (++ap.ordner_gezaehlt < MELDEN_ALLE && ap.gemeldet) return;
    ap.gemeldet = true;
    fortschritt_abgeben(fs, ap);
    std::unique_lock<std::mutex> akt(fs.aktuell_sperre, std::try_to_lock);
    if (akt.owns_lock()) {
        fs.aktuell.clear();
        utf16_zu_text_anhaengen(job.pfad, fs.aktuell);
    }
}

MESSEN(thread_local uint64_t gehalten_seit = 0;)
void sperren(std::unique_lock<Kurzsperre>& sperre) {
#ifdef QUARN_WALK_MESSEN
    messend_sperren(*sperre.mutex(), messung.stapel_warten, messung.stapel_umkaempft);
    sperre = std::unique_lock<Kurzsperre>(*sperre.mutex(), std::adopt_lock);
#else
    sperre.lock();
#endif
    MESSEN(gehalten_seit = Messung::jetzt());
}
void entsperren(std::unique_lock<Kurzsperre>& sperre) {
    MESSEN(messung.halten.fetch_add(Messung::jetzt() - gehalten_seit, std::memory_order_relaxed));
    sperre.unlock();
}

// Jobs to take at once: one while the stack is shallow, so every worker
// finds work, more from a deep one (see `BUENDEL`). A lone worker waits for
// nobody and takes the folders one by one, in the stack's order.
std::size_t zu_nehmen(const Walk& w) {
    if (w.a.arbeiter < 2) return 1;
    const std::size_t je_arbeiter = auftraege_zahl(w) / std::max<uint64_t>(1, 2 * w.a.arbeiter);
    return std::clamp<std::size_t>(je_arbeiter, 1, BUENDEL);
}

// Without the lock: writes the folders handed in, then lists the jobs taken.
// A walk that must end lists none of them after the first, which lists at
// most one folder a worker after a cancel.
void arbeiten(Walk& w, Arbeitsplatz& ap, std::size_t genommen) {
    for (Fach& f : ap.faecher)
        if (f.schreiben) schreiben(w, ap, f);
    for (std::size_t i = 0; i < genommen; ++i) {
        Fach& f = ap.faecher[i];
        if (i > 0 && w.beenden_gewuenscht()) {
            fach_beginnen(f, ap.jobs[i]);
            continue;
        }
        try {
            lesen(w, ap.puffer.get(), f, ap.jobs[i]);
        } catch (...) {
            fach_beginnen(f, ap.jobs[i]);
            w.scheitern("fehler");
        }
        MESSEN(uint64_t f0 = Messung::jetzt());
        fortschritt_melden(*w.a.fortschritt, ap, ap.jobs[i]);
        MESSEN(messung.melden.fetch_add(Messung::jetzt() - f0, std::memory_order_relaxed));
    }
}

// With the lock held and jobs on the stack: takes this worker's share and
// wakes sleepers for what is left. Returns the jobs taken, the lock let go.
std::size_t auftraege_verteilen(Walk& w, Arbeitsplatz& ap, std::unique_lock<Kurzsperre>& sperre) {
    // A big folder is taken alone: two in one worker's hands would be
    // listed one after the other.
    const std::size_t genommen = w.grosse.empty() ? zu_nehmen(w) : 1;
    for (std::size_t i = 0; i < genommen; ++i) {
        ap.jobs[i] = auftrag_nehmen(w);
    }
    w.aktiv += genommen;
    // Work left on the stack: one job for one sleeper, more for all.
    const std::size_t rest = auftraege_zahl(w);
    const bool wecken = w.schlafende > 0 && rest > 0;
    if (wecken) w.weckwort.fetch_add(1, std::memory_order_relaxed);
    entsperren(sperre);
    if (wecken) {
        if (rest > 1)
            wecken_alle(w.weckwort);
        else
            wecken_einen(w.weckwort);
    }
    return genommen;
}

// With the lock held, the stack empty and no worker listing: the walk is
// over. Hands in the candidates and wakes every sleeper, which then finds
// the same; returns with the lock let go.
void als_letzter_enden(Walk& w, Arbeitsplatz& ap, std::unique_lock<Kurzsperre>& sperre) {
    kandidaten_abgeben(w, ap);
    w.weckwort.fetch_add(1, std::memory_order_relaxed);
    bool wecken = w.schlafende > 0;
    entsperren(sperre);
    if (wecken) wecken_alle(w.weckwort);
    fortschritt_abgeben(*w.a.fortschritt, ap);
}

// With the lock held and the stack empty while others still list: sleeps
// until the word changes; returns with the lock held again.
void schlafen(Walk& w, Arbeitsplatz& ap, std::unique_lock<Kurzsperre>& sperre) {
    uint32_t alt = w.weckwort.load(std::memory_order_relaxed);
    ++w.schlafende;
    entsperren(sperre);
    fortschritt_abgeben(*w.a.fortschritt, ap);
    MESSEN(messung.schlafen.fetch_add(1, std::memory_order_relaxed); uint64_t s0 = Messung::jetzt());
    warten(w.weckwort, alt);
    MESSEN(messung.schlafzeit.fetch_add(Messung::jetzt() - s0, std::memory_order_relaxed);
           if (std::getenv("QUARN_WALK_ZEITLINIE")) std::fprintf(
               stderr, "schlaf %.1f +%.2f ms\n", (s0 - messung.beginn) / 1e6, (Messung::jetzt() - s0) / 1e6));
    sperren(sperre);
    --w.schlafende;
}

// A worker holds the lock from handing in its listed folders to taking its
// next jobs. Sleepers are counted under it: a wake-up is sent only when
// someone sleeps and work is left for it, and the word changes under the
// lock, so a worker about to sleep cannot miss it. A worker writes its room
// before it sleeps or ends, so a grower never waits for a sleeper.
void ordner_arbeiter(Walk& w) {
    Arbeitsplatz ap;
    std::unique_lock<Kurzsperre> sperre(w.sperre, std::defer_lock);
    sperren(sperre);
    for (;;) {
        alle_abgeben(w, ap);
        if (w.beenden_gewuenscht()) {
            w.auftraege.clear();
            w.grosse.clear();
        }
        if (auftraege_zahl(w) > 0) {
            const std::size_t genommen = auftraege_verteilen(w, ap, sperre);
            arbeiten(w, ap, genommen);
        } else if (std::any_of(ap.faecher.begin(), ap.faecher.end(),
                               [](const Fach& f) { return f.schreiben; })) {
            entsperren(sperre);
            arbeiten(w, ap, 0);
        } else if (w.aktiv == 0) {
            als_letzter_enden(w, ap, sperre);
            return;
        } else {
            schlafen(w, ap, sperre);
            continue;
        }
        sperren(sperre);
    }
}

// Worker `i` of `n` in a binary tree of workers: it starts workers 2i + 1
// and 2i + 2 before it walks, and joins them after, so the pool is up after
// a few rounds of thread creation instead of n in a row from one thread
// (which the workers already running would slow down besides). A worker
// that cannot be started leaves out its part of the tree; the others walk.
void anlaufen(Walk& w, uint64_t i, uint64_t n) {
    std::thread kinder[2];
    for (uint64_t j = 0; j < 2; ++j) {
        const uint64_t c = 2 * i + 1 + j;
        if (c >= n) break;
        try {
            kinder[j] = std::thread([&w, c, n] { anlaufen(w, c, n); });
        } catch (...) {
            break;
        }
    }
    ordner_arbeiter(w);
    for (std::thread& t : kinder)
        if (t.joinable()) t.join();
}

// Lists the target before any worker starts: a target that cannot be
// listed ends the scan with its cause, and its listing is the root's, so
// that a target of one huge folder is not listed twice. Answers the
// listing's error code; the walk's own failures (overflow, memory) stop it.
uint32_t wurzel_abgeben(Walk& w, const std::u16string& pfad) {
    Arbeitsplatz ap;
    const Auftrag wurzel{0, pfad};
    lesen(w, ap.puffer.get(), ap.faecher[0], wurzel);
    if (ap.faecher[0].code != 0) return ap.faecher[0].code;
    fortschritt_melden(*w.a.fortschritt, ap, wurzel);
    std::unique_lock<Kurzsperre> sperre(w.sperre);
    ++w.aktiv;
    alle_abgeben(w, ap);
    sperre.unlock();
    arbeiten(w, ap, 0); // writes the root's entries
    sperre.lock();
    kandidaten_abgeben(w, ap);
    sperre.unlock();
    fortschritt_abgeben(*w.a.fortschritt, ap);
    return 0;
}

} // namespace

bool hartlink_kandidat(const Knoten& k) {
    // 0 and all-ones are no identity on any file system we read.
    return !(k.flags & (ORDNER | CLOUD)) && k.kennung != 0 && k.kennung != UINT64_MAX;
}

void hartlinks_unter(Baum& b, const std::vector<uint32_t>& ids) {
    if (ids.size() < 2) return;
    std::unordered_set<uint64_t> gesehen;
    gesehen.reserve(ids.size());
    for (uint32_t id : ids)
        if (!gesehen.insert(b.knoten[id].kennung).second) b.knoten[id].flags |= HARTLINK;
}

uint16_t eintrag_flags(uint32_t attr, uint32_t tag, bool unterordner) {
    uint16_t f = 0;
    if (attr & FILE_ATTRIBUTE_DIRECTORY_) f |= ORDNER;
    if (attr & FILE_ATTRIBUTE_HIDDEN_) f |= VERSTECKT;
    if (attr & FILE_ATTRIBUTE_SYSTEM_) f |= SYSTEM;
    if ((attr & FILE_ATTRIBUTE_REPARSE_POINT_) && (tag & REPARSE_NAME_SURROGATE)) f |= VERWEIS;
    if (!(f & ORDNER) && (attr & (FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS_ | FILE_ATTRIBUTE_OFFLINE_)))
        f |= CLOUD;
    if ((f & ORDNER) && !(f & VERWEIS) && !unterordner) f |= UNGELESEN;
    return f;
}

uint64_t arbeiterzahl(const std::optional<std::string>& wert, unsigned prozessoren) {
    if (wert) {
        std::string_view s = *wert;
        if (!s.empty() && s[0] == '+') s.remove_prefix(1);
        bool gut = !s.empty();
        uint64_t n = 0;
        for (char c : s) {
            if (c < '0' || c > '9') {
                gut = false;
                break;
            }
            uint64_t z = static_cast<uint64_t>(c - '0');
            if (n > (UINT64_MAX - z) / 10) {
                gut = false;
                break;
            }
            n = n * 10 + z;
        }
        // 0 would start no worker and report an empty tree as success.
        if (gut && n > 0) return n;
    }
    if (prozessoren < 8) return 8;
    if (prozessoren > 32) return 32;
    return prozessoren;
}

void hartlinks_markieren(Baum& b) {
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < b.knoten.size(); ++i)
        if (hartlink_kandidat(b.knoten[i])) ids.push_back(i);
    hartlinks_unter(b, ids);
}

Ergebnis<Baum> normal_suchen(const Suchauftrag& a) {
    std::string ziel = ziel_normalisieren(a.ziel, a.pfadregeln);
    std::u16string pfad = text_zu_utf16(ziel);

    Walk w(a);
    w.baum = baum_neu(ziel, false);
    w.baum.knoten.reserve(65536);
    w.baum.namen.reserve(1048576);
    w.tiefen.reserve(w.baum.knoten.capacity());
    w.tiefen.push_back(0); // the root
    w.knoten = w.baum.knoten.size();
    w.namen = w.baum.namen.size();

    MESSEN(uint64_t p0 = Messung::jetzt(); messung.beginn = p0);
    if (uint32_t code = wurzel_abgeben(w, pfad); code != 0)
        return Ergebnis<Baum>::fehlschlag(code == FEHLER_ZUGRIFF ? "zugriff" : "nicht_gefunden");
    std::thread erster;
    try {
        erster = std::thread([&w, n = a.arbeiter] { anlaufen(w, 0, n); });
    } catch (...) {
    }
    MESSEN(uint64_t p1 = Messung::jetzt());
    if (erster.joinable())
        erster.join();
    else
        ordner_arbeiter(w);
    MESSEN(uint64_t p2 = Messung::jetzt());
    w.baum.knoten.anzahl_setzen(w.knoten);
    w.baum.namen.anzahl_setzen(w.namen);
    w.tiefen.anzahl_setzen(w.knoten);
    for (uint32_t id : w.gesperrte)
        w.baum.knoten[id].flags |= GESPERRT;
    w.baum.gesperrt = static_cast<uint32_t>(w.gesperrte.size());

    if (a.fortschritt->abbrechen.load()) return Ergebnis<Baum>::fehlschlag("abgebrochen");
    if (w.stopp.load()) return Ergebnis<Baum>::fehlschlag(w.fehler);

    std::sort(w.kandidaten.begin(), w.kandidaten.end());
    hartlinks_unter(w.baum, w.kandidaten);
    MESSEN(uint64_t p3 = Messung::jetzt());
    baum_abschliessen(w.baum, *a.regeln, &w.tiefen, true);
#ifdef QUARN_WALK_MESSEN
    uint64_t p4 = Messung::jetzt();
    auto ms = [](uint64_t ns) { return static_cast<double>(ns) / 1e6; };
    std::fprintf(stderr,
                 "messung: start %.1f ms, walk %.1f ms, hartlinks %.1f ms, abschluss %.1f ms | summed over "
                 "workers: lesen %.1f ms, schreiben %.1f ms, wachsen %.1f ms, "
                 "stapel warten %.1f ms (%llu), schlafen %llu (%.1f ms), halten %.1f ms, melden %.1f ms\n",
                 ms(p1 - p0), ms(p2 - p0), ms(p3 - p2), ms(p4 - p3), ms(messung.lesen), ms(messung.bauen),
                 ms(messung.wachsen), ms(messung.stapel_warten),
                 (unsigned long long)messung.stapel_umkaempft.load(),
                 (unsigned long long)messung.schlafen.load(), ms(messung.schlafzeit), ms(messung.halten),
                 ms(messung.melden));
#endif
    return Ergebnis<Baum>(std::move(w.baum));
}
