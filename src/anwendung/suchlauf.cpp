#include "anwendung/suchlauf.hpp"

#include <charconv>
#include <exception>
#include <system_error>

#include "anwendung/aufgaben.hpp"
#include "anwendung/befehle.hpp"
#include "anwendung/schnellmodus.hpp"
#include "kern/fehlercodes.hpp"
#include "kern/json.hpp"
#include "kern/text.hpp"
#include "mft/helfer.hpp"
#include "plattform/plattform.hpp"

namespace {

double sekunden_seit(std::chrono::steady_clock::time_point beginn) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
}

// The cause of a caught failure, as the error text carries it.
std::string ursache(std::exception_ptr p) {
    return mit_ursache(fehlercode("intern"), ausnahme_text(p));
}

void stand_uebernehmen(Suchlauf& lauf) {
    std::lock_guard<std::mutex> g(lauf.standdatei_sperre);
    if (!lauf.standdatei) return;
    auto inhalt = lauf.standdatei->stand_lesen();
    if (!inhalt) return;
    auto stand = stand_auswerten(*inhalt);
    if (!stand) return;
    lauf.fortschritt.gelesen.store(stand->first);
    lauf.fortschritt.gesamt.store(stand->second);
}

// Cancels the duplicate search and drops the duplicate result of the old
// tree; runs under the tree's write lock, so no reader sees the new tree with
// an old result.
void duplikate_verwerfen(Zustand& z) {
    auto slot = z.duplikatlauf.sperren();
    if (*slot) {
        (*slot)->abbrechen.store(true);
        slot->reset();
    }
    auto ergebnis = z.duplikat_ergebnis.sperren();
    ergebnis->reset();
}

// The scan from the walk to its end; the end event to send, or nothing when
// the job ends silently.
std::optional<std::string> suchlauf_durchfuehren(Zustand& z, const std::string& ziel_roh, Suchlauf& lauf,
                                                 bool unterordner, bool schnell, std::uintptr_t fenster) {
    const std::string ziel = ziel_normalisieren(ziel_roh);
    const auto wurzel_vorher = ordner_kennung(ziel);
    // The fast mode first: a tree, "abgebrochen", or the walk with its note.
    SchnellAntwort versuch = schnell_versuchen(ziel, unterordner, schnell, lauf, fenster, z.werkzeug.schnell);
    // The walk records its root's identity itself; the record table has none.
    if (versuch.baum) wurzel_kennzeichnen(*versuch.baum, ziel, wurzel_vorher);
    const std::string hinweis = versuch.hinweis;
    Ergebnis<Baum> ergebnis =
        versuch.baum ? Ergebnis<Baum>(std::move(*versuch.baum)) : Ergebnis<Baum>::fehlschlag(versuch.fehler);
    if (!versuch.baum && versuch.fehler.empty()) {
        lauf.phase_setzen(Phase::normal);
        ergebnis = z.werkzeug.suchen(ziel, unterordner, lauf.fortschritt, SCHUTZREGELN());
    }
    const double sekunden = sekunden_seit(lauf.beginn);

    const bool aktuell = suchlauf_aktuell(z, lauf.nr);
    // Also for a job that is no longer current: this stops its ticker.
    lauf.phase_setzen(Phase::fertig);
    if (!aktuell) return std::nullopt;
    if (auto stoerung = lauf.stoerung()) return ende_json(*stoerung, lauf.nr);
    if (!ergebnis) return ende_json(ergebnis.fehler(), lauf.nr);

    if (z.werkzeug.vor_einsetzen) z.werkzeug.vor_einsetzen(lauf.nr);

    LaufwerkPlatz platz = laufwerk_platz(ziel);
    Suchinfo info;
    info.ziel = ziel;
    info.unterordner = unterordner;
    info.modus = ergebnis->aus_mft ? "schnell" : "normal";
    info.sekunden = sekunden;
    info.hinweis = hinweis;
    info.laufwerk_gesamt = platz.gesamt;
    info.laufwerk_frei = platz.frei;

    // The summary goes in with the tree, under the tree's lock: no reader
    // pairs it with another scan's tree, and an older scan's stays out.
    switch (z.baum.einsetzen(
        std::move(ergebnis.wert()), lauf.nr, [&z] { duplikate_verwerfen(z); }, std::move(info))) {
    case BaumSperre::Einsetzen::eingesetzt:
        break;
    // A newer scan installed its tree after this one found itself current.
    case BaumSperre::Einsetzen::aelter:
        return std::nullopt;
    // The page waits for an end event of its scan; the tree stays unusable.
    case BaumSperre::Einsetzen::vergiftet:
        return ende_json("baum", lauf.nr);
    }
    return fertig_json(lauf.nr);
}

} // namespace

bool suchlauf_aktuell(Zustand& z, uint64_t nr) {
    auto slot = z.suchlauf.sperren();
    return *slot && (*slot)->nr == nr;
}

std::string fortschritt_json(Suchlauf& lauf, Phase phase) {
    std::string aktuell;
    {
        std::lock_guard<std::mutex> g(lauf.fortschritt.aktuell_sperre);
        aktuell = lauf.fortschritt.aktuell;
    }
    JsonText j;
    j.objekt_auf();
    j.schluessel("art").text("fortschritt");
    j.schluessel("nr").zahl(lauf.nr);
    j.schluessel("phase").text(phase_text(phase));
    j.schluessel("dateien").zahl(lauf.fortschritt.dateien.load());
    j.schluessel("ordner").zahl(lauf.fortschritt.ordner.load());
    j.schluessel("bytes").zahl(lauf.fortschritt.bytes.load());
    j.schluessel("gelesen").zahl(lauf.fortschritt.gelesen.load());
    j.schluessel("gesamt").zahl(lauf.fortschritt.gesamt.load());
    j.schluessel("aktuell").text(aktuell);
    j.schluessel("sekunden").zahl_f64(sekunden_seit(lauf.beginn));
    j.objekt_zu();
    return j.nehmen();
}

std::string fertig_json(uint64_t nr) {
    JsonText j;
    j.objekt_auf().schluessel("art").text("fertig").schluessel("nr").zahl(nr).objekt_zu();
    return j.nehmen();
}

std::string ende_json(const std::string& grund, uint64_t nr) {
    JsonText j;
    j.objekt_auf();
    j.schluessel("art").text(grund == "abgebrochen" ? "abgebrochen" : "fehler");
    j.schluessel("grund").text(grund);
    j.schluessel("nr").zahl(nr);
    j.objekt_zu();
    return j.nehmen();
}

namespace {

// One tick: false when the job is over or no longer current.
bool fortschritt_einmal_melden(Zustand& z, Shell& shell, Suchlauf& lauf) {
    if (!suchlauf_aktuell(z, lauf.nr)) return false;
    const Phase phase = lauf.phase();
    if (phase == Phase::fertig) return false;
    stand_uebernehmen(lauf);
    std::string json = fortschritt_json(lauf, phase);
    // A phase that moved on meanwhile is reported at the next tick.
    lauf.melden_in_phase(phase, [&] { shell.ereignis_senden(SUCHE_EREIGNIS, std::move(json)); });
    return true;
}

} // namespace

void fortschritt_melden(Zustand& z, Shell& shell, std::shared_ptr<Suchlauf> lauf) {
    try {
        ticker_laufen(lauf->ende(), z.werkzeug.takt,
                      [&] { return fortschritt_einmal_melden(z, shell, *lauf); });
    } catch (...) {
        // The job cannot report its progress: it ends with "fehler" and the cause.
        lauf->stoeren(ursache(std::current_exception()));
    }
}

void suchlauf_ausfuehren(Zustand& z, Shell& shell, std::string ziel, std::shared_ptr<Suchlauf> lauf,
                         bool unterordner, bool schnell, std::uintptr_t fenster) {
    std::optional<std::string> ende;
    try {
        ende = suchlauf_durchfuehren(z, ziel, *lauf, unterordner, schnell, fenster);
    } catch (...) {
        // A failing walk or end must not end the process; a failure under
        // the tree's write lock has poisoned it (BaumSperre). The end event
        // carries the cause.
        const std::string grund = ursache(std::current_exception());
        lauf->phase_setzen(Phase::fertig);
        if (suchlauf_aktuell(z, lauf->nr)) ende = ende_json(grund, lauf->nr);
    }
    if (ende) still_senden(shell, SUCHE_EREIGNIS, std::move(*ende));
}

// ---- the commands ------------------------------------------------------------------

namespace {

// A job that will not run: out of its slot, unless a newer one took it.
void zuruecknehmen(Zustand& z, const std::shared_ptr<Suchlauf>& lauf) {
    lauf->phase_setzen(Phase::fertig);
    auto slot = z.suchlauf.sperren();
    if (*slot == lauf) slot->reset();
}

// The scan's own thread: checks the target, which may wait on the file
// system for long, answers `suchen`, then starts the ticker and scans.
void suchlauf_beginnen(Zustand& z, Shell& shell, const std::string& ziel, std::shared_ptr<Suchlauf> lauf,
                       bool unterordner, bool schnell, std::uintptr_t fenster,
                       const std::shared_ptr<Antwortstelle>& stelle) {
    try {
        const std::string normal = ziel_normalisieren(ziel);
        const Zielart art = z.werkzeug.pruefen ? z.werkzeug.pruefen(normal) : ordner_pruefen(normal);
        if (art != Zielart::ordner) {
            zuruecknehmen(z, lauf);
            stelle->geben(Antwort::fehler(art == Zielart::fehlt ? fehlercode("nicht_gefunden")
                                                                : fehlercode("kein_ordner")));
            return;
        }
    } catch (...) {
        zuruecknehmen(z, lauf);
        stelle->geben(Antwort::fehler(ursache(std::current_exception())));
        return;
    }
    stelle->geben(Antwort::wert(std::to_string(lauf->nr)));
    // A newer scan took the slot while the target was checked: the page no
    // longer waits for this one.
    if (!suchlauf_aktuell(z, lauf->nr)) {
        lauf->phase_setzen(Phase::fertig);
        return;
    }
    try {
        faden_starten(z, [&z, &shell, lauf] { fortschritt_melden(z, shell, lauf); });
    } catch (const std::system_error&) {
        // Without a ticker the scan runs all the same, only without progress.
    }
    suchlauf_ausfuehren(z, shell, ziel, lauf, unterordner, schnell, fenster);
}

} // namespace

Antwort befehl_suchen(Aufruf& a) {
    Zustand& z = a.z;
    // Here, in the order the page sent its requests: the new job takes the
    // slot and the old one is cancelled and no longer current, also when the
    // new target proves invalid. A cancel or a newer scan finds this job in
    // the slot while its target is still being checked.
    const uint64_t nr = z.suchlauf_nr.fetch_add(1) + 1;
    auto lauf = std::make_shared<Suchlauf>(nr, std::chrono::steady_clock::now());
    std::shared_ptr<Suchlauf> alt;
    {
        auto slot = z.suchlauf.sperren();
        alt = std::move(*slot);
        *slot = lauf;
    }
    if (alt) alt->fortschritt.abbrechen.store(true);

    const bool unterordner = a.arg.wahrheit("unterordner");
    const bool schnell = a.arg.wahrheit("schnell");
    const std::uintptr_t fenster = z.hauptfenster.load(std::memory_order_relaxed);
    Shell& shell = a.shell;
    try {
        faden_starten(z, [&z, &shell, ziel = a.arg.text("ziel"), lauf, unterordner, schnell, fenster,
                          stelle = a.stelle] {
            suchlauf_beginnen(z, shell, ziel, lauf, unterordner, schnell, fenster, stelle);
        });
    } catch (const std::system_error& e) {
        // No worker: the job would never end. Take it back and refuse.
        zuruecknehmen(z, lauf);
        return Antwort::fehler(
            mit_ursache(fehlercode("intern"), std::string("no worker thread: ") + e.what()));
    }
    return Antwort::selbst_spaeter();
}

Antwort befehl_abbrechen(Aufruf& a) {
    // The job stays in its slot: it stays current and reports its end.
    auto slot = a.z.suchlauf.sperren();
    if (*slot) (*slot)->fortschritt.abbrechen.store(true);
    return Antwort::null();
}
