#pragma once
// The command bodies and what they share. Each body gets its decoded
// arguments and returns its one answer; the dispatcher (verteiler.cpp) sends
// it. A body is added by declaring its function below, defining it in the
// file of its area and naming it in the dispatcher's table.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "anwendung/argumente.hpp"
#include "anwendung/zustand.hpp"
#include "shell/shell.hpp"

class Antwortstelle;

// One answer: a JSON value, or an error code sent as the plain rejection text.
struct Antwort {
    bool ok = true;
    std::string text;
    // The body took `Aufruf::stelle` and answers through it later, from
    // another thread; the dispatcher then gives nothing.
    bool selbst = false;

    static Antwort wert(std::string json) { return {true, std::move(json)}; }
    static Antwort null() { return {true, "null"}; }
    // A code of kern/fehlercodes.hpp, or "code: cause", or the shell's
    // refusal of an argument.
    static Antwort fehler(std::string_view text) { return {false, std::string(text)}; }
    static Antwort selbst_spaeter() { return {true, "", true}; }
};

struct Aufruf {
    Zustand& z;
    Shell& shell;
    const Argumente& arg;
    // Where a body on the main thread may answer later (`Antwort::selbst_spaeter`):
    // one that must do its ordering there but waits for the system after it.
    std::shared_ptr<Antwortstelle> stelle = nullptr;
};

using Koerper = Antwort (*)(Aufruf&);

// The tree commands' common prelude: the read side of the stored tree, or the
// error to answer ("baum" when the tree lock is poisoned, "kein_baum" while no
// scan has finished). Hold the result only as long as the body reads the tree.
inline Ergebnis<BaumSperre::Lesen> baum_lesen(Zustand& z) {
    return z.baum.lesen();
}

// ---- the bodies ------------------------------------------------------------------
Antwort befehl_laufwerke(Aufruf& a);
Antwort befehl_suchen(Aufruf& a);
Antwort befehl_abbrechen(Aufruf& a);
Antwort befehl_uebersicht(Aufruf& a);
Antwort befehl_kinder(Aufruf& a);
Antwort befehl_eintrag(Aufruf& a);
Antwort befehl_pfad(Aufruf& a);
Antwort befehl_kacheln(Aufruf& a);
Antwort befehl_groesste(Aufruf& a);
Antwort befehl_duplikate_starten(Aufruf& a);
Antwort befehl_duplikate_abbrechen(Aufruf& a);
Antwort befehl_duplikate(Aufruf& a);
Antwort befehl_loeschen_pruefen(Aufruf& a);
Antwort befehl_loeschen(Aufruf& a);
Antwort befehl_zeigen(Aufruf& a);
Antwort befehl_oeffnen(Aufruf& a);
Antwort befehl_aufraeumorte(Aufruf& a);
Antwort befehl_papierkorb_leeren(Aufruf& a);
Antwort befehl_temp_leeren(Aufruf& a);
Antwort befehl_ordner_oeffnen(Aufruf& a);
Antwort befehl_windows_oeffnen(Aufruf& a);
Antwort befehl_vorgaben(Aufruf& a);
