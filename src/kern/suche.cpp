#include "kern/suche.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>

#include "kern/abschluss.hpp"
#include "kern/sperre.hpp"
#include "kern/text.hpp"
#include "kern/warten.hpp"

namespace {

#ifdef QUARN_WALK_MESSEN
// Where a walk's time goes, compiled in only for measurement
// (configure with -DCMAKE_CXX_FLAGS=-DQUARN_WALK_MESSEN): waits for and holds of the two locks, summed
// over all workers, and the phases of the whole call; printed to stderr.
struct Messung {
    std::atomic<uint64_t> stapel_warten{0}, baum_warten{0}, lesen{0}, bauen{0}, wachsen{0};
    std::atomic<uint64_t> stapel_umkaempft{0}, schlafen{0};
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
};

// The tree under construction, shared by the workers. A folder's nodes get
// their ids and their room in the node array and the name pool under
// `sperre`, which is held for a few instructions; the worker then writes
// them there after releasing it, beside the others writing theirs, so page
// faults on fresh memory and the copies run in parallel and a worker put to
// sleep by the scheduler holds nobody up. The arrays move only when they
// grow: the grower holds `sperre`, so no new writer starts, and waits until
// `schreibende` shows the writers under way done.
struct Anbau {
    Baum baum;
    Kurzsperre sperre;
    std::size_t knoten = 0; // nodes given out; the arrays' counts are set at the end
    std::size_t namen = 0;  // name units given out
    std::atomic<uint32_t> schreibende{0};
};

struct Walk {
    const Suchauftrag& a;

    Kurzsperre stapel_sperre;
    std::vector<Auftrag> auftraege;
    uint64_t aktiv = 0;
    uint64_t schlafende = 0;
    std::atomic<uint32_t> weckwort{0};

    Anbau anbau;

    // Set when the walk must end early for a reason of its own (overflow, a
    // failing worker): pending jobs are dropped as on a cancel.
    std::atomic<bool> stopp{false};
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

struct Arbeitsplatz {
    std::unique_ptr<std::byte[]> puffer{new std::byte[LESEPUFFER_GROESSE]};
    Ordnerliste liste;
    std::vector<char16_t> gekuerzt;
    std::vector<Auftrag> neue_auftraege;
    Arbeitsplatz() {
        liste.eintraege.reserve(256);
        liste.namen.reserve(256 * 16);
    }
};

// Where one folder's nodes and names go.
struct Platz {
    Knoten* knoten = nullptr;
    char16_t* namen = nullptr;
    uint32_t erste_id = 0;
    uint32_t name_basis = 0;
};

// With the lock held: waits for the writers under way, then gives both
// arrays room for at least the given counts, doubling, as the arrays do.
void anbau_wachsen(Anbau& an, std::size_t knoten, std::size_t namen) {
    MESSEN(uint64_t m0 = Messung::jetzt(); struct Ende {
        uint64_t m0;
        ~Ende() {
            messung.wachsen.fetch_add(Messung::jetzt() - m0);
        }
    } ende{m0});
    for (unsigned i = 0; an.schreibende.load(std::memory_order_acquire) != 0; ++i)
        if (i > 64) std::this_thread::yield();
    if (knoten > an.baum.knoten.capacity())
        an.baum.knoten.reserve(std::max(knoten, an.baum.knoten.capacity() * 2));
    if (namen > an.baum.namen.capacity())
        an.baum.namen.reserve(std::max(namen, an.baum.namen.capacity() * 2));
}

// Marks a failed listing and takes room for `n` nodes and `namen` units.
// False when ids or name offsets would pass 32 bits. With room taken
// (n > 0) the caller is a writer until it calls `platz_fertig`.
bool platz_nehmen(Anbau& an, uint32_t ordner, bool gesperrt, std::size_t n, std::size_t namen, Platz& p) {
    std::lock_guard<Kurzsperre> g(an.sperre);
    Baum& b = an.baum;
    if (gesperrt) {
        // the folder's own node was written before its job was stacked
        b.knoten[ordner].flags |= GESPERRT;
        ++b.gesperrt;
    }
    // Ids must stay below 0xFFFFFFFF (which means none), name offsets fit 32 bits.
    if (an.knoten + n >= KEIN || an.namen + namen > UINT32_MAX) return false;
    if (n == 0) return true;
    if (an.knoten + n > b.knoten.capacity() || an.namen + namen > b.namen.capacity())
        anbau_wachsen(an, an.knoten + n, an.namen + namen);
    p.erste_id = static_cast<uint32_t>(an.knoten);
    p.name_basis = static_cast<uint32_t>(an.namen);
    p.knoten = b.knoten.data() + an.knoten;
    p.namen = b.namen.data() + an.namen;
    an.knoten += n;
    an.namen += namen;
    an.schreibende.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void platz_fertig(Anbau& an) {
    an.schreibende.fetch_sub(1, std::memory_order_release);
}

// The listing's names as the tree stores them: each cut to 65535 units.
// Returns the pool to copy and tells whether it is the cut one.
const std::vector<char16_t>& namen_kuerzen(Arbeitsplatz& ap, bool& gekuerzt) {
    gekuerzt = false;
    for (const Ordnereintrag& e : ap.liste.eintraege)
        gekuerzt |= e.name_laenge > MAX_NAME_LAENGE;
    if (!gekuerzt) return ap.liste.namen;
    ap.gekuerzt.clear();
    for (const Ordnereintrag& e : ap.liste.eintraege) {
        std::u16string_view name = ap.liste.name(e);
        ap.gekuerzt.insert(ap.gekuerzt.end(), name.begin(),
                           name.begin() + std::min<std::size_t>(name.size(), MAX_NAME_LAENGE));
    }
    return ap.gekuerzt;
}

// Writes the folder's nodes into their room; counts its files and bytes.
void knoten_schreiben(const Walk& w, const Arbeitsplatz& ap, uint32_t eltern, bool gekuerzt, const Platz& p,
                      uint64_t& dateien, uint64_t& bytes) {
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
        k.eltern = eltern;
        k.name_laenge = static_cast<uint16_t>(std::min<uint32_t>(e.name_laenge, MAX_NAME_LAENGE));
        k.name_start = p.name_basis + (gekuerzt ? versatz : e.name_start);
        versatz += k.name_laenge;
        k.flags = f;
        *ziel++ = k;
    }
}

// Lists one folder and adds its entries to the tree; returns the new jobs
// in `ap`, one per subfolder to list, in listing order.
void auftrag_bearbeiten(Walk& w, Arbeitsplatz& ap, const Auftrag& job) {
    ap.liste.leeren();
    ap.neue_auftraege.clear();
    MESSEN(uint64_t m0 = Messung::jetzt());
    uint32_t code = w.a.lister->ordner_lesen(job.pfad, ap.puffer.get(), ap.liste);
    MESSEN(uint64_t m1 = Messung::jetzt(); messung.lesen.fetch_add(m1 - m0, std::memory_order_relaxed));

    const std::size_t n = ap.liste.eintraege.size();
    bool gekuerzt = false;
    const std::vector<char16_t>& pool = namen_kuerzen(ap, gekuerzt);
    Platz p;
    MESSEN(uint64_t m2 = Messung::jetzt());
    bool platz = platz_nehmen(w.anbau, job.knoten, code != 0, n, pool.size(), p);
    MESSEN(messung.baum_warten.fetch_add(Messung::jetzt() - m2, std::memory_order_relaxed));
    if (!platz) {
        w.scheitern("ueberlauf");
        return;
    }
    uint64_t dateien = 0, bytes = 0;
    if (n > 0) {
        MESSEN(uint64_t m3 = Messung::jetzt());
        knoten_schreiben(w, ap, job.knoten, gekuerzt, p, dateien, bytes);
        std::memcpy(p.namen, pool.data(), pool.size() * sizeof(char16_t));
        platz_fertig(w.anbau);
        MESSEN(messung.bauen.fetch_add(Messung::jetzt() - m3, std::memory_order_relaxed));
    }

    // The room may move as soon as it is released: the flags are computed anew.
    for (std::size_t i = 0; i < n; ++i) {
        const Ordnereintrag& e = ap.liste.eintraege[i];
        uint16_t f = eintrag_flags(e.attribute, e.reparse_tag, w.a.unterordner);
        if ((f & ORDNER) && !(f & (VERWEIS | UNGELESEN))) {
            Auftrag neu{p.erste_id + static_cast<uint32_t>(i), job.pfad};
            pfad_anfuegen(neu.pfad, ap.liste.name(e), w.a.pfadregeln);
            ap.neue_auftraege.push_back(std::move(neu));
        }
    }

    Fortschritt& fs = *w.a.fortschritt;
    fs.dateien.fetch_add(dateien, std::memory_order_relaxed);
    fs.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

// The stack's lock is held from pushing a finished folder's subfolders to
// taking the next job, so a busy worker takes it once per folder. Sleepers
// are counted under it: a wake-up is sent only when someone sleeps, and the
// word changes under the lock, so a worker about to sleep cannot miss it.
void ordner_arbeiter(Walk& w) {
    Arbeitsplatz ap;
    std::unique_lock<Kurzsperre> stapel(w.stapel_sperre);
    for (;;) {
        if (w.beenden_gewuenscht()) w.auftraege.clear();
        if (w.auftraege.empty()) {
            if (w.aktiv == 0) {
                w.weckwort.fetch_add(1, std::memory_order_relaxed);
                bool wecken = w.schlafende > 0;
                stapel.unlock();
                if (wecken) wecken_alle(w.weckwort);
                return;
            }
            uint32_t alt = w.weckwort.load(std::memory_order_relaxed);
            ++w.schlafende;
            stapel.unlock();
            MESSEN(messung.schlafen.fetch_add(1, std::memory_order_relaxed));
            warten(w.weckwort, alt);
            stapel.lock();
            --w.schlafende;
            continue;
        }
        Auftrag job = std::move(w.auftraege.back());
        w.auftraege.pop_back();
        ++w.aktiv;
        stapel.unlock();

        try {
            auftrag_bearbeiten(w, ap, job);
        } catch (...) {
            ap.neue_auftraege.clear();
            w.scheitern("fehler");
        }

        Fortschritt& fs = *w.a.fortschritt;
        fs.ordner.fetch_add(1, std::memory_order_relaxed);
        {
            std::unique_lock<std::mutex> akt(fs.aktuell_sperre, std::try_to_lock);
            if (akt.owns_lock()) {
                fs.aktuell.clear();
                utf16_zu_text_anhaengen(job.pfad, fs.aktuell);
            }
        }

#ifdef QUARN_WALK_MESSEN
        messend_sperren(*stapel.mutex(), messung.stapel_warten, messung.stapel_umkaempft);
        stapel = std::unique_lock<Kurzsperre>(*stapel.mutex(), std::adopt_lock);
#else
        stapel.lock();
#endif
        std::size_t neu = ap.neue_auftraege.size();
        for (Auftrag& j : ap.neue_auftraege)
            w.auftraege.push_back(std::move(j));
        ap.neue_auftraege.clear();
        --w.aktiv;
        // More than one new job: every sleeper may find work. One: a single
        // sleeper. The walk's end is announced at the top of the loop.
        if (w.schlafende > 0 && (neu > 0 || w.stopp.load(std::memory_order_relaxed))) {
            w.weckwort.fetch_add(1, std::memory_order_relaxed);
            stapel.unlock();
            if (neu > 1 || w.stopp.load(std::memory_order_relaxed))
                wecken_alle(w.weckwort);
            else
                wecken_einen(w.weckwort);
            stapel.lock();
        }
    }
}

} // namespace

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
    auto kandidat = [](const Knoten& k) {
        // 0 and all-ones are no identity on any file system we read.
        return !(k.flags & (ORDNER | CLOUD)) && k.kennung != 0 && k.kennung != UINT64_MAX;
    };
    std::size_t anzahl = 0;
    for (const Knoten& k : b.knoten)
        anzahl += kandidat(k);
    if (anzahl < 2) return;
    std::unordered_set<uint64_t> gesehen;
    gesehen.reserve(anzahl);
    for (Knoten& k : b.knoten)
        if (kandidat(k) && !gesehen.insert(k.kennung).second) k.flags |= HARTLINK;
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
    Anbau& an = w.anbau;
    an.baum = baum_neu(ziel, false);
    an.baum.knoten.reserve(65536);
    an.baum.namen.reserve(1048576);
    an.knoten = an.baum.knoten.size();
    an.namen = an.baum.namen.size();
    w.auftraege.push_back(Auftrag{0, pfad});

    MESSEN(uint64_t p0 = Messung::jetzt());
    std::vector<std::thread> arbeiter;
    for (uint64_t i = 0; i < a.arbeiter; ++i) {
        try {
            arbeiter.emplace_back([&w] { ordner_arbeiter(w); });
        } catch (...) {
            break; // go on with the workers that started
        }
    }
    MESSEN(uint64_t p1 = Messung::jetzt());
    if (arbeiter.empty()) ordner_arbeiter(w);
    for (std::thread& t : arbeiter)
        t.join();
    MESSEN(uint64_t p2 = Messung::jetzt());
    an.baum.knoten.anzahl_setzen(an.knoten);
    an.baum.namen.anzahl_setzen(an.namen);

    if (a.fortschritt->abbrechen.load()) return Ergebnis<Baum>::fehlschlag("abgebrochen");
    if (w.stopp.load()) return Ergebnis<Baum>::fehlschlag(w.fehler);

    hartlinks_markieren(an.baum);
    MESSEN(uint64_t p3 = Messung::jetzt());
    baum_abschliessen(an.baum, *a.regeln);
#ifdef QUARN_WALK_MESSEN
    uint64_t p4 = Messung::jetzt();
    auto ms = [](uint64_t ns) { return static_cast<double>(ns) / 1e6; };
    std::fprintf(stderr,
                 "messung: start %.1f ms, walk %.1f ms, hartlinks %.1f ms, abschluss %.1f ms | summed over "
                 "workers: lesen %.1f ms, schreiben %.1f ms, platz nehmen %.1f ms (wachsen %.1f ms), "
                 "stapel warten %.1f ms (%llu), schlafen %llu\n",
                 ms(p1 - p0), ms(p2 - p0), ms(p3 - p2), ms(p4 - p3), ms(messung.lesen), ms(messung.bauen),
                 ms(messung.baum_warten), ms(messung.wachsen), ms(messung.stapel_warten),
                 (unsigned long long)messung.stapel_umkaempft.load(),
                 (unsigned long long)messung.schlafen.load());
#endif
    return Ergebnis<Baum>(std::move(an.baum));
}
