// The commands `aufraeumorte` and `temp_leeren`: the clean-up places over
// this platform's services. Both run as tasks, off the main thread, because
// they walk the temp and Downloads folders.
#include "anwendung/befehle.hpp"
#include "kern/aufraeumen.hpp"
#include "plattform/plattform.hpp"

Antwort befehl_aufraeumorte(Aufruf& a) {
    return Antwort::wert(
        aufraeumorte_als_json(aufraeumorte_ermitteln(aufraeum_welt(a.z.hauptfenster.load()))));
}

Antwort befehl_temp_leeren(Aufruf& a) {
    // One removal at a time in the whole process, the temp clean-up included.
    std::lock_guard<std::mutex> sperre(a.z.loeschsperre);
    Ergebnis<TempErgebnis> e = temp_leeren_ausfuehren(aufraeum_welt(a.z.hauptfenster.load()));
    if (!e) return Antwort::fehler(e.fehler());
    return Antwort::wert(temp_ergebnis_als_json(e.wert()));
}
