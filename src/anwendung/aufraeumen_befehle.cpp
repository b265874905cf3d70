// The commands `aufraeumorte` and `temp_leeren`: the clean-up places over
// this platform's services. Both run as tasks, off the main thread, because
// they walk the temp and Downloads folders.
#include <memory>

#include "anwendung/befehle.hpp"
#include "kern/aufraeumen.hpp"
#include "plattform/plattform.hpp"

namespace {

// The walks of these places carry no rule: the marks of their throw-away
// trees are read by nothing.
const Schutzregeln& keine_regeln() {
    static const Schutzregeln leer;
    return leer;
}

AufraeumWelt welt_der_plattform(uintptr_t fenster) {
    AufraeumWelt w;
    // One progress record for both walks of a call; nothing reads or cancels it.
    auto fortschritt = std::make_shared<Fortschritt>();
    w.temp_ordner = temp_ordner;
    w.downloads_ordner = downloads_ordner;
    w.suchen = [fortschritt](const std::string& ordner) {
        return normal_suchen(ordner, true, *fortschritt, keine_regeln());
    };
    w.papierkorb = papierkorb_stand;
    w.ruhezustand = ruhezustand_groesse;
    w.auslagerung = auslagerung_groesse;
    w.windows_old = windows_old_da;
    w.laufwerk = systemlaufwerk;
    w.jetzt = jetzt_filetime;
    w.verschieben = [fenster](const std::vector<std::string>& pfade, uint64_t grenze) {
        return temp_verschieben(pfade, grenze, fenster);
    };
    return w;
}

} // namespace

Antwort befehl_aufraeumorte(Aufruf& a) {
    return Antwort::wert(
        aufraeumorte_als_json(aufraeumorte_ermitteln(welt_der_plattform(a.z.hauptfenster.load()))));
}

Antwort befehl_temp_leeren(Aufruf& a) {
    // One removal at a time in the whole process, the temp clean-up included.
    std::lock_guard<std::mutex> sperre(a.z.loeschsperre);
    Ergebnis<TempErgebnis> e = temp_leeren_ausfuehren(welt_der_plattform(a.z.hauptfenster.load()));
    if (!e) return Antwort::fehler(e.fehler());
    return Antwort::wert(temp_ergebnis_als_json(e.wert()));
}
