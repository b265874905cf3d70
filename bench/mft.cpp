// quarn-bench mft QUELLE [--liste]: the fast mode's read of an NTFS device
// or image with the real code, as one JSON line, or one line per node.
#include <cstdio>

#include "anwendung/schnellmodus.hpp"
#include "anwendung/zustand.hpp"
#include "bench.hpp"
#include "kern/json.hpp"
#include "mft/baum_aus_mft.hpp"
#include "plattform/plattform.hpp"

namespace {

// The path below the volume root, joined with "/".
std::string unterpfad(const Baum& b, uint32_t id) {
    std::vector<uint32_t> kette;
    for (uint32_t k = id; k != 0 && k != KEIN; k = b.knoten[k].eltern)
        kette.push_back(k);
    std::string p;
    for (auto it = kette.rbegin(); it != kette.rend(); ++it)
        p += (p.empty() ? "" : "/") + knoten_name(b, *it);
    return p;
}

void liste_drucken(const Baum& b) {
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
    const Schutzregeln keine;
    const double t0 = sekunden_jetzt();
    auto t = mft_lesen(a[0], f);
    if (!t) {
        std::printf("{\"fehler\":\"%s\"}\n", t.fehler().c_str());
        return 1;
    }
    const uint64_t saetze = t->eintraege.size();
    const std::string methode = t->methode;
    Baum b = baum_aus_mft(t.wert(), "/", keine);
    const double t1 = sekunden_jetzt();
    if (schalter(a, "--liste")) {
        liste_drucken(b);
        return 0;
    }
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
    j.schluessel("saetze_pro_s").zahl_f64(t1 > t0 ? saetze / (t1 - t0) : 0.0);
    j.schluessel("gelesen_bytes").zahl(f.gelesen.load());
    j.schluessel("methode").text(methode);
    j.objekt_zu();
    std::printf("%s\n", j.nehmen().c_str());
    return 0;
}

Anmeldung anmeldung("mft", mft);

} // namespace

// quarn-bench walk DIR --schnell: the scan worker's choice, the fast mode
// where it applies, else the walk with the fallback's note.
int walk_schnell(const std::vector<std::string>& a) {
    const std::string ziel = ziel_normalisieren(a[0]);
    const bool unterordner = !schalter(a, "--flach");
    Suchlauf lauf(1, std::chrono::steady_clock::now());
    Schnellwerkzeug w;
    const double t0 = sekunden_jetzt();
    SchnellAntwort v = schnell_versuchen(ziel, unterordner, true, lauf, 0, w);
    Ergebnis<Baum> e = v.baum ? Ergebnis<Baum>(std::move(*v.baum)) : Ergebnis<Baum>::fehlschlag(v.fehler);
    if (!v.baum && v.fehler.empty()) e = normal_suchen(ziel, unterordner, lauf.fortschritt, SCHUTZREGELN());
    const double t1 = sekunden_jetzt();
    if (!e) {
        std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
        return 1;
    }
    const Baum& b = e.wert();
    uint64_t ordner = 0;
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
    j.schluessel("modus").text(b.aus_mft ? "schnell" : "normal");
    j.schluessel("hinweis").text(v.hinweis);
    j.objekt_zu();
    std::printf("%s\n", j.nehmen().c_str());
    return 0;
}
