#include "kern/aufraeumen.hpp"

#include <charconv>

#include "kern/abschluss.hpp"
#include "kern/groesste.hpp"
#include "kern/json.hpp"
#include "kern/schutz.hpp"
#include "kern/text.hpp"
#include "kern/typen.hpp"

namespace {

struct TempAuswahl {
    std::vector<uint32_t> ids;
    uint64_t alt = 0;
};

// The old entries that may go: none from a temp folder that is no temp
// folder, and none that is protected or holds something protected.
TempAuswahl temp_auswahl(const AufraeumWelt& w, const std::string& ordner, const Baum& b, uint64_t jetzt) {
    TempAuswahl a;
    if (!temp_ordner_frei(w.temp_lage(ordner), b.knoten[0].schutzgrund)) return a;
    for (uint32_t id : alte_eintraege(b.knoten, jetzt)) {
        if (schutz_fuer_knoten(b.knoten, id) != SCHUTZ_NICHT) continue;
        a.ids.push_back(id);
        a.alt = satt_addieren(a.alt, wirksame_groesse(b.knoten[id]));
    }
    return a;
}

} // namespace

bool temp_ordner_frei(const Templage& lage, uint8_t wurzelgrund) {
    if (lage.einhaengewurzel || lage.heim) return false;
    return wurzelgrund == 0 || (wurzelgrund == SCHUTZ_GRUNDORDNER && lage.standard);
}

AufraeumOrte aufraeumorte_ermitteln(const AufraeumWelt& w) {
    AufraeumOrte o;
    o.temp.pfad = w.temp_ordner();
    if (Ergebnis<Baum> t = w.temp_suchen(o.temp.pfad)) {
        TempAuswahl a = temp_auswahl(w, o.temp.pfad, t.wert(), w.jetzt());
        o.temp.gesamt = t->knoten[0].groesse;
        o.temp.alt = a.alt;
        o.temp.anzahl = a.ids.size();
    }
    o.downloads.pfad = w.downloads_ordner();
    if (o.downloads.pfad) {
        if (Ergebnis<Baum> d = w.suchen(*o.downloads.pfad)) {
            o.downloads.groesse = d->knoten[0].groesse;
            o.downloads.dateien = d->knoten[0].dateien;
        }
    }
    o.laufwerk = w.laufwerk();
    o.windows_old = w.windows_old();
    if (std::optional<PapierkorbStand> p = w.papierkorb()) o.papierkorb = *p;
    o.ruhezustand = w.ruhezustand();
    o.auslagerung = w.auslagerung();
    return o;
}

Ergebnis<TempErgebnis> temp_leeren_ausfuehren(const AufraeumWelt& w) {
    const std::string ordner = w.temp_ordner();
    Ergebnis<Baum> t = w.temp_suchen(ordner);
    if (!t) return Ergebnis<TempErgebnis>::fehlschlag(t.fehler());
    const Baum& b = t.wert();
    const uint64_t jetzt = w.jetzt();
    TempAuswahl a = temp_auswahl(w, ordner, b, jetzt);
    TempErgebnis e;
    if (a.ids.empty()) return e;

    // The entries by their exact units and identities, as the removal moves
    // them: a name that is no valid text must not be rebuilt from its display.
    Verschiebeauftrag auftrag{wurzelangabe(b), {}};
    auftrag.eintraege.reserve(a.ids.size());
    for (uint32_t id : a.ids)
        auftrag.eintraege.push_back(papierkorb_auftrag(b, id));
    const PapierkorbErgebnis v = w.verschieben(auftrag, altersgrenze(jetzt, SPANNE_EIN_TAG));
    for (std::size_t i = 0; i < a.ids.size(); ++i) {
        if (i < v.weg.size() && v.weg[i]) {
            ++e.anzahl;
            e.groesse = satt_addieren(e.groesse, wirksame_groesse(b.knoten[a.ids[i]]));
            continue;
        }
        const std::string_view grund =
            i < v.grund.size() && !v.grund[i].empty() ? v.grund[i] : GRUND_NICHT_MOEGLICH;
        e.fehler.push_back({knoten_name(b, a.ids[i]), grund});
    }
    e.uebrig = a.ids.size() - e.anzahl;
    return e;
}

std::string aufraeumorte_als_json(const AufraeumOrte& o) {
    JsonText j;
    j.objekt_auf();
    j.schluessel("papierkorb").objekt_auf();
    j.schluessel("groesse").zahl(o.papierkorb.groesse).schluessel("anzahl").zahl(o.papierkorb.anzahl);
    j.objekt_zu();
    j.schluessel("temp").objekt_auf();
    j.schluessel("pfad").text(o.temp.pfad).schluessel("gesamt").zahl(o.temp.gesamt);
    j.schluessel("alt").zahl(o.temp.alt).schluessel("anzahl").zahl(o.temp.anzahl);
    j.objekt_zu();
    j.schluessel("downloads").objekt_auf();
    j.schluessel("pfad");
    if (o.downloads.pfad)
        j.text(*o.downloads.pfad);
    else
        j.null();
    j.schluessel("groesse").zahl(o.downloads.groesse).schluessel("dateien").zahl(o.downloads.dateien);
    j.objekt_zu();
    j.schluessel("ruhezustand").zahl(o.ruhezustand);
    j.schluessel("auslagerung").zahl(o.auslagerung);
    j.schluessel("windows_old").wahrheit(o.windows_old);
    j.schluessel("laufwerk").text(o.laufwerk);
    j.objekt_zu();
    return j.nehmen();
}

std::string temp_ergebnis_als_json(const TempErgebnis& e) {
    JsonText j;
    j.objekt_auf();
    j.schluessel("groesse").zahl(e.groesse).schluessel("anzahl").zahl(e.anzahl);
    j.schluessel("uebrig").zahl(e.uebrig);
    fehlschlaege_schreiben(j, e.fehler);
    j.objekt_zu();
    return j.nehmen();
}

// ---- pure rules ---------------------------------------------------------------------

std::string systemlaufwerk_aus(const std::optional<std::string>& s) {
    return s ? *s : std::string("C:");
}

PapierkorbStand papierkorb_klemmen(int64_t groesse, int64_t anzahl) {
    return {groesse < 0 ? 0 : static_cast<uint64_t>(groesse), anzahl < 0 ? 0 : static_cast<uint64_t>(anzahl)};
}

std::string temp_ordner_aus(const std::optional<std::string>& tmpdir) {
    if (tmpdir && !tmpdir->empty() && tmpdir->front() == '/')
        return ziel_normalisieren(*tmpdir, Pfadregeln::linux);
    return "/tmp";
}

std::optional<std::string> downloads_aus(const std::optional<std::string>& text, std::string_view heim) {
    if (!text) return std::nullopt;
    std::optional<std::string> gefunden;
    for (auto& [schluessel, pfad] : user_dirs_lesen(*text, heim))
        if (schluessel == "XDG_DOWNLOAD_DIR") gefunden = pfad; // the last line wins
    if (!gefunden) return std::nullopt;
    std::string ordner = ziel_normalisieren(*gefunden, Pfadregeln::linux);
    if (!heim.empty() && ordner == ziel_normalisieren(heim, Pfadregeln::linux)) return std::nullopt;
    return ordner;
}

namespace {

std::vector<std::string_view> felder(std::string_view zeile) {
    std::vector<std::string_view> f;
    std::size_t i = 0;
    while (i < zeile.size()) {
        while (i < zeile.size() && (zeile[i] == ' ' || zeile[i] == '\t'))
            ++i;
        std::size_t a = i;
        while (i < zeile.size() && zeile[i] != ' ' && zeile[i] != '\t')
            ++i;
        if (i > a) f.push_back(zeile.substr(a, i - a));
    }
    return f;
}

} // namespace

std::vector<SwapDatei> swap_dateien_aus(std::string_view swaps) {
    std::vector<SwapDatei> aus;
    bool kopf = true;
    for (std::size_t i = 0; i < swaps.size();) {
        std::size_t e = swaps.find('\n', i);
        if (e == std::string_view::npos) e = swaps.size();
        std::string_view zeile = swaps.substr(i, e - i);
        i = e + 1;
        if (kopf) { // "Filename Type Size Used Priority"
            kopf = false;
            continue;
        }
        std::vector<std::string_view> f = felder(zeile);
        if (f.size() < 3 || f[1] != "file") continue;
        uint64_t kib = 0;
        auto [p, fehler] = std::from_chars(f[2].data(), f[2].data() + f[2].size(), kib);
        if (fehler != std::errc() || p != f[2].data() + f[2].size()) continue;
        SwapDatei d;
        d.pfad = oktal_entschluesseln(f[0]); // blanks, tabs, newlines and backslashes come escaped
        constexpr std::string_view GELOESCHT = " (deleted)";
        if (d.pfad.size() > GELOESCHT.size() &&
            std::string_view(d.pfad).substr(d.pfad.size() - GELOESCHT.size()) == GELOESCHT) {
            d.pfad.resize(d.pfad.size() - GELOESCHT.size());
            d.geloescht = true;
        }
        d.bytes = kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024;
        aus.push_back(std::move(d));
    }
    return aus;
}
