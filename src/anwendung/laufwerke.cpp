// The command `laufwerke`: the drive list as the start page shows it. It
// never fails; drives that cannot be read are simply not in the list. Reading
// it waits for every mounted file system to answer, so it runs as a task
// (verteiler.cpp), never on the main thread.
#include "kern/laufwerke.hpp"
#include "anwendung/befehle.hpp"
#include "plattform/plattform.hpp"

Antwort befehl_laufwerke(Aufruf&) {
    return Antwort::wert(laufwerke_als_json(laufwerke_lesen()));
}
