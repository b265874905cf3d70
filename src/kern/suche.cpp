#include "kern/suche.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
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
// nodes, growing the arrays and waiting for the lock, summed over all
// workers, and the phases of the whole call; printed to stderr.
struct Messung {
    std::atomic<uint64_t> stapel_warten{0}, lesen{0}, bauen{0}, wachsen{0};
    std::atomic<uint64_t> stapel_umkaempft{0}, schlafen{0}, halten{0}, melden{0};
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
};

// Where one folder's nodes and names go.
struct Platz {
    Knoten* knoten = nullptr;
    char16_t* namen = nullptr;
    uint8_t* tiefen = nullptr;
    uint32_t erste_id = 0;
    uint32_t name_basis = 0;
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
    uint64_t aktiv = 0;
    uint64_t schlafende = 0;
    std::atomic<uint32_t> weckwort{0};

    Baum baum;
    // Each node's depth, beside the nodes, for the finishing step; it grows
    // with them, so its room too is written without the lock.
    Feld<uint8_t> tiefen;
    std::size_t knoten = 0; // nodes given out; the arrays' counts are set at the end
    std::size_t namen = 0;  // name units given out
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

// One worker's state, reused from folder to folder.
struct Arbeitsplatz {
    std::unique_ptr<std::byte[]> puffer{new std::byte[LESEPUFFER_GROESSE]};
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
    // Nodes this worker wrote that may be further links of one file.
    std::vector<uint32_t> kandidaten;
    // Progress not yet added to the shared counters, whose cache lines
    // every worker's add would pull over: handed in every few folders and
    // before the worker sleeps or ends.
    uint64_t dateien = 0, bytes = 0, ordner_gezaehlt = 0;
    bool gemeldet = false;
    Arbeitsplatz() {
        liste.eintraege.reserve(256);
        liste.namen.reserve(256 * 16);
    }
    const std::vector<char16_t>& namen() const { return kurz ? gekuerzt : liste.namen; }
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

// With the lock held: takes room for `n` nodes and `namen` units. False when
// ids or name offsets would pass 32 bits.
bool platz_nehmen(Walk& w, std::size_t n, std::size_t namen, Platz& p) {
    // Ids must stay below 0xFFFFFFFF (which means none), name offsets fit 32 bits.
    if (w.knoten + n >= KEIN || w.namen + namen > UINT32_MAX) return false;
    if (w.knoten + n > w.baum.knoten.capacity() || w.namen + namen > w.baum.namen.capacity())
        wachsen(w, w.knoten + n, w.namen + namen);
    p.erste_id = static_cast<uint32_t>(w.knoten);
    p.name_basis = static_cast<uint32_t>(w.namen);
    p.knoten = w.baum.knoten.data() + w.knoten;
    p.namen = w.baum.namen.data() + w.namen;
    p.tiefen = w.tiefen.data() + w.knoten;
    w.knoten += n;
    w.namen += namen;
    return true;
}

// Cuts the listing's names to 65535 units where one is longer.
void namen_kuerzen(Arbeitsplatz& ap) {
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

// Without the lock: lists the job's folder and prepares its subfolders' jobs.
void lesen(Walk& w, Arbeitsplatz& ap, const Auftrag& job) {
    ap.offen = true;
    ap.ordner = job.knoten;
    ap.tiefe = job.tiefe;
    ap.code = 0;
    ap.kurz = false;
    ap.liste.leeren();
    ap.liste.geraet = job.geraet;
    ap.liste.geraet_bekannt = job.geraet_bekannt;
    ap.neue_auftraege.clear();
    MESSEN(uint64_t m0 = Messung::jetzt());
    ap.code = w.a.lister->ordner_lesen(job.pfad, ap.puffer.get(), ap.liste);
    MESSEN(messung.lesen.fetch_add(Messung::jetzt() - m0, std::memory_order_relaxed));
    namen_kuerzen(ap);
    for (std::size_t i = 0; i < ap.liste.eintraege.size(); ++i) {
        const Ordnereintrag& e = ap.liste.eintraege[i];
        uint16_t f = eintrag_flags(e.attribute, e.reparse_tag, w.a.unterordner);
        if ((f & ORDNER) && !(f & (VERWEIS | UNGELESEN))) {
            Auftrag neu{static_cast<uint32_t>(i), job.pfad, kind_tiefe(job.tiefe), ap.liste.geraet_bekannt,
                        ap.liste.geraet};
            pfad_anfuegen(neu.pfad, ap.liste.name(e), w.a.pfadregeln);
            ap.neue_auftraege.push_back(std::move(neu));
        }
    }
}

// With the lock held: hands in the listed folder, its room and its jobs.
void abgeben(Walk& w, Arbeitsplatz& ap) {
    ap.offen = false;
    --w.aktiv;
    const std::size_t n = ap.liste.eintraege.size();
    try {
        if (ap.code != 0) w.gesperrte.push_back(ap.ordner);
        if (!platz_nehmen(w, n, ap.namen().size(), ap.platz)) {
            w.scheitern("ueberlauf");
            return;
        }
        for (Auftrag& j : ap.neue_auftraege) {
            j.knoten += ap.platz.erste_id;
            w.auftraege.push_back(std::move(j));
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
    }
}

// Without the lock: writes the handed-in folder's nodes and names into its
// room, and counts its files and bytes.
void schreiben(Walk& w, Arbeitsplatz& ap) {
    MESSEN(uint64_t m0 = Messung::jetzt());
    const Platz& p = ap.platz;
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
        if (hartlink_kandidat(k))
            ap.kandidaten.push_back(p.erste_id + static_cast<uint32_t>(ziel - p.knoten));
        *ziel++ = k;
    }
    const std::vector<char16_t>& namen = ap.namen();
    std::memcpy(p.namen, namen.data(), namen.size() * sizeof(char16_t));
    std::memset(p.tiefen, kind_tiefe(ap.tiefe), ap.liste.eintraege.size());
    w.schreibende.fetch_sub(1, std::memory_order_release);
    ap.schreiben = false;
    MESSEN(messung.bauen.fetch_add(Messung::jetzt() - m0, std::memory_order_relaxed));

    ap.dateien += dateien;
    ap.bytes += bytes;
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

// A worker holds the lock from handing in a listed folder to taking its next
// job. Sleepers are counted under it: a wake-up is sent only when someone
// sleeps and work is left for it, and the word changes under the lock, so a
// worker about to sleep cannot miss it. A worker writes its room before it
// sleeps or ends, so a grower never waits for a sleeper.
void ordner_arbeiter(Walk& w) {
    Arbeitsplatz ap;
    std::unique_lock<Kurzsperre> sperre(w.sperre, std::defer_lock);
    sperren(sperre);
    for (;;) {
        if (ap.offen) abgeben(w, ap);
        if (w.beenden_gewuenscht()) w.auftraege.clear();
        if (w.auftraege.empty()) {
            if (ap.schreiben) {
                entsperren(sperre);
                schreiben(w, ap);
                sperren(sperre);
                continue;
            }
            if (w.aktiv == 0) {
                kandidaten_abgeben(w, ap);
                w.weckwort.fetch_add(1, std::memory_order_relaxed);
                bool wecken = w.schlafende > 0;
                entsperren(sperre);
                if (wecken) wecken_alle(w.weckwort);
                fortschritt_abgeben(*w.a.fortschritt, ap);
                return;
            }
            uint32_t alt = w.weckwort.load(std::memory_order_relaxed);
            ++w.schlafende;
            entsperren(sperre);
            fortschritt_abgeben(*w.a.fortschritt, ap);
            MESSEN(messung.schlafen.fetch_add(1, std::memory_order_relaxed));
            warten(w.weckwort, alt);
            sperren(sperre);
            --w.schlafende;
            continue;
        }
        Auftrag job = std::move(w.auftraege.back());
        w.auftraege.pop_back();
        ++w.aktiv;
        // Work left on the stack: one job for one sleeper, more for all.
        const std::size_t rest = w.auftraege.size();
        const bool wecken = w.schlafende > 0 && rest > 0;
        if (wecken) w.weckwort.fetch_add(1, std::memory_order_relaxed);
        entsperren(sperre);
        if (wecken) {
            if (rest > 1)
                wecken_alle(w.weckwort);
            else
                wecken_einen(w.weckwort);
        }

        if (ap.schreiben) schreiben(w, ap);
        try {
            lesen(w, ap, job);
        } catch (...) {
            ap.liste.leeren();
            ap.neue_auftraege.clear();
            ap.kurz = false;
            w.scheitern("fehler");
        }
        MESSEN(uint64_t f0 = Messung::jetzt());
        fortschritt_melden(*w.a.fortschritt, ap, job);
        MESSEN(messung.melden.fetch_add(Messung::jetzt() - f0, std::memory_order_relaxed));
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

    {
        std::unique_ptr<std::byte[]> puffer(new std::byte[LESEPUFFER_GROESSE]);
        Ordnerliste probe;
        uint32_t code = a.lister->ordner_lesen(pfad, puffer.get(), probe);
        if (code != 0)
            return Ergebnis<Baum>::fehlschlag(code == FEHLER_ZUGRIFF ? "zugriff" : "nicht_gefunden");
    }

    Walk w(a);
    w.baum = baum_neu(ziel, false);
    w.baum.knoten.reserve(65536);
    w.baum.namen.reserve(1048576);
    w.tiefen.reserve(w.baum.knoten.capacity());
    w.tiefen.push_back(0); // the root
    w.knoten = w.baum.knoten.size();
    w.namen = w.baum.namen.size();
    w.auftraege.push_back(Auftrag{0, pfad});

    MESSEN(uint64_t p0 = Messung::jetzt());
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
                 "stapel warten %.1f ms (%llu), schlafen %llu, halten %.1f ms, melden %.1f ms\n",
                 ms(p1 - p0), ms(p2 - p0), ms(p3 - p2), ms(p4 - p3), ms(messung.lesen), ms(messung.bauen),
                 ms(messung.wachsen), ms(messung.stapel_warten),
                 (unsigned long long)messung.stapel_umkaempft.load(),
                 (unsigned long long)messung.schlafen.load(), ms(messung.halten), ms(messung.melden));
#endif
    return Ergebnis<Baum>(std::move(w.baum));
}
