// quarn-bench mft QUELLE [--liste]: the fast mode's read of an NTFS device
// or image with the real code, as one JSON line, or one line per node.
#include <cstdio>

#include "anwendung/schnellmodus.hpp"
#include "anwendung/zustand.hpp"
#include "bench.hpp"
#include "kern/json.hpp"
#include "mft/baum_aus_mft.hpp"
#include "mft/treiber.hpp"
#include "plattform/plattform.hpp"

namespace {

// The path below the volume root, joined with "/".
std::string unterpfad(const Baum& b, uint32_t id) {
    // Ids are gathered from the node upwards and read back in reverse. For file 7 in folder 3
    // below the root, kette is {7, 3} and the result is the name of 3, "/", then the name of 7.
    std::vector<uint32_t> kette;
    // Node 0, the root, is left out, so the path has no leading slash and the root itself gives an
    // empty string. KEIN also ends the climb, before it could be used as an index.
    for (uint32_t k = id; k != 0 && k != KEIN; k = b.knoten[k].eltern)
        kette.push_back(k);
    std::string p;
    for (auto it = kette.rbegin(); it != kette.rend(); ++it)
        p += (p.empty() ? "" : "/") + knoten_name(b, *it);
    return p;
}

void liste_drucken(const Baum& b) {
    // Starts at 1 because node 0 is the root and has no path below itself.
    for (uint32_t i = 1; i < b.knoten.size(); ++i) {
        const Knoten& k = b.knoten[i];
        JsonText j;
        j.objekt_auf();
        j.schluessel("pfad").text(unterpfad(b, i));
        j.schluessel("groesse").zahl(k.groesse);
        j.schluessel("belegt").zahl(k.belegt);
        j.schluessel("ordner").wahrheit(k.flags & ORDNER);
        j.objekt_zu();
        std::printf("%s\n", j.nehmen().c_str());
    }
}

int mft(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench mft QUELLE [--liste]\n");
        return 2;
    }
    Fortschritt f;
    // Default-constructed rules, not the SCHUTZREGELN() that walk_schnell gives to the normal
    // walk.
    const Schutzregeln keine;
    const double t0 = sekunden_jetzt();
    auto t = mft_lesen(a[0], f);
    if (!t) {
        std::printf("{\"fehler\":\"%s\"}\n", t.fehler().c_str());
        return 1;
    }
    // Splits the total in two: lesen_sekunden ends here and baum_sekunden starts here, so together
    // they make up sekunden.
    const double t_gelesen = sekunden_jetzt();
    // The count and the method are copied out before baum_aus_mft gets the table, so the report
    // doesn't depend on what that call leaves in it.
    const uint64_t saetze = t->eintraege.size();
    const std::string methode = t->methode;
    Baum b = baum_aus_mft(t.wert(), "/", keine);
    const double t1 = sekunden_jetzt();
    // Checked after t1, so printing the list is never timed. The list replaces the summary line.
    if (schalter(a, "--liste")) {
        liste_drucken(b);
        return 0;
    }
    // The root isn't counted. Unlike in walk_schnell, a node with both ORDNER and VERWEIS counts
    // as a folder here.
    uint64_t ordner = 0;
    for (std::size_t i = 1; i < b.knoten.size(); ++i)
        ordner += (b.knoten[i].flags & ORDNER) != 0;
    JsonText j;
    j.objekt_auf();
    j.schluessel("saetze").zahl(saetze);
    j.schluessel("knoten").zahl(b.knoten.size());
    j.schluessel("dateien").zahl(b.knoten[0].dateien);
    j.schluessel("ordner").zahl(ordner);
    j.schluessel("bytes").zahl(b.knoten[0].groesse);
    j.schluessel("sekunden").zahl_f64(t1 - t0);
    // The rate covers reading and tree building together: 1,000,000 records in 2 s give 500,000.
    // The test keeps a zero time from dividing.
    j.schluessel("saetze_pro_s").zahl_f64(t1 > t0 ? saetze / (t1 - t0) : 0.0);
    j.schluessel("gelesen_bytes").zahl(f.gelesen.load());
    j.schluessel("methode").text(methode);
    j.schluessel("lesen_sekunden").zahl_f64(t_gelesen - t0);
    j.schluessel("baum_sekunden").zahl_f64(t1 - t_gelesen);
    j.objekt_zu();
    std::printf("%s\n", j.nehmen().c_str());
    return 0;
}

Anmeldung anmeldung("mft", mft);

} // namespace

// quarn-bench walk DIR --schnell: the scan worker's choice, the fast mode
// where it applies, else the walk with the fallback's note.
int walk_schnell(const std::vector<std::string>& a) {
    // a[0] is read without a check, so the caller must pass at least the folder.
    const std::string ziel = ziel_normalisieren(a[0]);
    const bool unterordner = !schalter(a, "--flach");
    Suchlauf lauf(1, std::chrono::steady_clock::now());
    Schnellwerkzeug w;
    // The clock also covers a fast attempt that doesn't apply, so after a fallback the time is
    // that of both.
    const double t0 = sekunden_jetzt();
    SchnellAntwort v = schnell_versuchen(ziel, unterordner, true, lauf, 0, w);
    // Three outcomes: a tree is taken over; an error text becomes the failure; neither one means
    // the fast mode doesn't apply. In the last case e briefly holds a failure with an empty text,
    // which the normal walk's result then replaces.
    Ergebnis<Baum> e = v.baum ? Ergebnis<Baum>(std::move(*v.baum)) : Ergebnis<Baum>::fehlschlag(v.fehler);
    if (!v.baum && v.fehler.empty()) e = normal_suchen(ziel, unterordner, lauf.fortschritt, SCHUTZREGELN());
    const double t1 = sekunden_jetzt();
    if (!e) {
        std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
        return 1;
    }
    const Baum& b = e.wert();
    uint64_t ordner = 0;
    // Both bits are masked and compared with ORDNER alone, so a folder that is also marked VERWEIS
    // isn't counted.
    for (std::size_t i = 1; i < b.knoten.size(); ++i)
        ordner += (b.knoten[i].flags & (ORDNER | VERWEIS)) == ORDNER;
    JsonText j;
    j.objekt_auf();
    j.schluessel("dateien").zahl(b.knoten[0].dateien);
    j.schluessel("ordner").zahl(ordner);
    j.schluessel("bytes").zahl(b.knoten[0].groesse);
    j.schluessel("belegt").zahl(b.knoten[0].belegt);
    j.schluessel("knoten").zahl(b.knoten.size());
    j.schluessel("sekunden").zahl_f64(t1 - t0);
    // Read from the tree itself, not from the branch taken above.
    j.schluessel("modus").text(b.aus_mft ? "schnell" : "normal");
    j.schluessel("hinweis").text(v.hinweis);
    j.objekt_zu();
    std::printf("%s\n", j.nehmen().c_str());
    return 0;
}

// quarn-bench mft-satz QUELLE [WIEDERHOLUNGEN]: record parsing alone, on one
// thread, over the MFT's first run read into memory beforehand.
static int mft_satz(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench mft-satz QUELLE [WIEDERHOLUNGEN]\n");
        return 2;
    }
    FILE* f = std::fopen(a[0].c_str(), "rb");
    if (!f) return 1;
    std::vector<uint8_t> boot(512);
    if (std::fread(boot.data(), 1, 512, f) != 512) return 1;
    auto v = bootsektor_auswerten(boot);
    if (!v) return 1;
    Fortschritt fs;
    // The full read serves only to learn how many bytes it took, which sizes the buffer below; its
    // table isn't used.
    auto t = mft_lesen(a[0], fs);
    if (!t) return 1;
    const uint64_t bytes = fs.gelesen.load();
    std::vector<uint8_t> mft(bytes);
    // Cluster number times cluster size gives the byte offset: cluster 4 at 4096 bytes starts at
    // 16384.
    std::fseek(f, static_cast<long>(v->mft_lcn * v->cluster), SEEK_SET);
    // The read may come up short, so everything below counts with n and not with the buffer's
    // size.
    const std::size_t n = std::fread(mft.data(), 1, mft.size(), f);
    std::fclose(f);
    const int wiederholungen = a.size() > 1 ? std::stoi(a[1]) : 5;
    double beste = 1e9;
    for (int w = 0; w < wiederholungen; ++w) {
        // Each round needs a fresh copy: the NTFS fixup puts the original bytes back at the sector
        // ends in place, and a second pass over the same bytes would no longer find the sequence
        // numbers it checks. Copy and table are made before the clock starts.
        std::vector<uint8_t> kopie(mft.begin(), mft.begin() + n);
        MftTabelle tab = mft_tabelle_neu(n / v->satz);
        const double t0 = sekunden_jetzt();
        // Whole records only. With n = 10,000 and records of 1,024 bytes, i runs from 0 to 8,192,
        // giving indices 0 to 8, which matches a table made for 9.
        for (uint64_t i = 0; i + v->satz <= n; i += v->satz) {
            std::span<uint8_t> s(kopie.data() + i, v->satz);
            // A record whose fixup fails is skipped, but still counts in saetze.
            if (fixup_anwenden(s, v->satz))
                satz_auswerten(tab, static_cast<uint32_t>(i / v->satz), s, v->satz);
        }
        // The fastest round is kept, as it is the one least disturbed by other load.
        beste = std::min(beste, sekunden_jetzt() - t0);
    }
    const uint64_t saetze = n / v->satz;
    std::printf("{\"saetze\":%llu,\"sekunden\":%.6f,\"saetze_pro_s\":%.0f}\n", (unsigned long long)saetze,
                beste, saetze / beste);
    return 0;
}

static Anmeldung anmeldung_satz("mft-satz", mft_satz);
