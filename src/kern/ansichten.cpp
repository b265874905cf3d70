#include "kern/ansichten.hpp"

#include "kern/json.hpp"
#include "kern/text.hpp"
#include "kern/zeilen.hpp"

std::string uebersicht_antwort(const Baum& b, const Suchinfo& info) {
    uint64_t ordner = 0, cloud = 0;
    for (const Knoten& k : b.knoten) {
        if (k.flags & ENTFERNT) continue;
        if (k.flags & ORDNER)
            ++ordner;
        else if (k.flags & CLOUD)
            ++cloud;
    }
    JsonText j;
    j.objekt_auf();
    j.schluessel("info").objekt_auf();
    j.schluessel("ziel").text(info.ziel);
    j.schluessel("unterordner").wahrheit(info.unterordner);
    j.schluessel("modus").text(info.modus);
    j.schluessel("sekunden").zahl_f64(info.sekunden);
    j.schluessel("hinweis").text(info.hinweis);
    j.schluessel("laufwerk_gesamt").zahl(info.laufwerk_gesamt);
    j.schluessel("laufwerk_frei").zahl(info.laufwerk_frei);
    j.objekt_zu();
    if (!b.knoten.empty()) {
        j.schluessel("wurzel");
        zeile_schreiben(j, zeile_bauen(b, 0, false));
    }
    j.schluessel("ordner").zahl(ordner > 0 ? ordner - 1 : 0);
    j.schluessel("cloud").zahl(cloud);
    j.schluessel("gesperrt").zahl(b.gesperrt);
    const Knoten leer;
    const Knoten& w = b.knoten.empty() ? leer : b.knoten[0];
    j.schluessel("belegt").zahl(w.belegt);
    j.schluessel("groesse").zahl(w.groesse);
    j.schluessel("dateien").zahl(w.dateien);
    j.objekt_zu();
    return j.nehmen();
}

Ergebnis<std::string> eintrag_antwort(const Baum& b, uint32_t id) {
    if (id >= b.knoten.size() || (b.knoten[id].flags & ENTFERNT))
        return Ergebnis<std::string>::fehlschlag("weg");
    std::vector<uint32_t> kette;
    // Parents stand before their children, so a sound chain is shorter
    // than the node list; a longer one is a broken tree.
    for (uint32_t e = b.knoten[id].eltern; e != KEIN && e < b.knoten.size() && kette.size() < b.knoten.size();
         e = b.knoten[e].eltern)
        kette.push_back(e);
    JsonText j;
    j.objekt_auf();
    j.schluessel("zeile");
    zeile_schreiben(j, zeile_bauen(b, id, true));
    j.schluessel("pfad").text(knoten_pfad_text(b, id));
    j.schluessel("kette").liste_auf();
    for (auto it = kette.rbegin(); it != kette.rend(); ++it)
        j.zahl(*it);
    j.liste_zu();
    j.schluessel("namen").liste_auf();
    for (auto it = kette.rbegin(); it != kette.rend(); ++it) {
        if (*it == 0)
            j.text_utf16(b.wurzelpfad);
        else
            j.text_utf16(b.name_von(*it));
    }
    j.liste_zu();
    j.objekt_zu();
    return j.nehmen();
}

Ergebnis<std::string> pfad_antwort(const Baum& b, uint32_t id) {
    if (id >= b.knoten.size()) return Ergebnis<std::string>::fehlschlag("weg");
    return json_text(knoten_pfad_text(b, id));
}

std::optional<std::string> vorgabe_lesen(const std::vector<std::string>& a, std::string_view schalter,
                                         std::string_view erstes, std::string_view zweites) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != schalter) continue;
        if (i + 1 >= a.size()) return std::nullopt;
        std::string w = a[i + 1];
        for (char& c : w)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (w == erstes || w == zweites) return w;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string vorgaben_antwort(const std::vector<std::string>& a, bool admin) {
    JsonText j;
    j.objekt_auf();
    auto theme = vorgabe_lesen(a, "--theme", "light", "dark");
    auto lang = vorgabe_lesen(a, "--lang", "de", "en");
    j.schluessel("theme");
    theme ? j.text(*theme) : j.null();
    j.schluessel("lang");
    lang ? j.text(*lang) : j.null();
    j.schluessel("admin").wahrheit(admin);
    j.schluessel("plattform").text(PFADREGELN == Pfadregeln::windows ? "windows" : "linux");
    const char trenner[2] = {static_cast<char>(TRENNER), 0};
    j.schluessel("trenner").text(trenner);
    j.objekt_zu();
    return j.nehmen();
}
