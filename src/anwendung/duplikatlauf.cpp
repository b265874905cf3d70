#include "anwendung/duplikatlauf.hpp"

#include <mutex>
#include <system_error>

#include "anwendung/befehle.hpp"
#include "anwendung/ticker.hpp"
#include "kern/fehlercodes.hpp"
#include "kern/json.hpp"
#include "kern/zeilen.hpp"
#include "plattform/plattform.hpp"

namespace {

// The end event; "abgebrochen" and "fehler" carry their reason, as the
// scan's end events do.
std::string ende_ereignis(std::string_view art, std::string_view grund) {
    JsonText j;
    j.objekt_auf().schluessel("art").text(art);
    if (art != "fertig") j.schluessel("grund").text(grund);
    j.objekt_zu();
    return j.nehmen();
}

// What the ticker and the worker share beyond the search itself: whether the
// worker has ended, and why a part that failed stopped the search.
struct Ende {
    // Set by the worker, or at once when the search could not start; the
    // ticker stops on it.
    Jobende beendet;
    // Guards `grund`; taken under the duplicate slot when the end reads it.
    std::mutex sperre;
    // The first failure's reason; empty while nothing failed.
    std::string grund;

    void stoeren(DuplikatLauf& lauf, std::string warum) {
        {
            std::lock_guard<std::mutex> g(sperre);
            if (grund.empty()) grund = std::move(warum);
        }
        lauf.gestoert.store(true);
        lauf.abbrechen.store(true);
    }
    std::string grund_lesen() {
        std::lock_guard<std::mutex> g(sperre);
        return grund.empty() ? std::string(fehlercode("intern")) : grund;
    }
};

std::string ursache(std::string_view wo) {
    return mit_ursache(fehlercode("intern"), std::string(wo) + ausnahme_text(std::current_exception()));
}

bool ist_aktuell(Zustand& z, const std::shared_ptr<DuplikatLauf>& lauf) {
    auto slot = z.duplikatlauf.sperren();
    return slot->get() == lauf.get();
}

Ergebnis<DuplikatFund> vergleichen(Zustand& z, const std::vector<DuplikatKandidat>& kandidaten,
                                   uint64_t cloud, DuplikatLauf& lauf) {
    try {
        if (z.duplikatwerkzeug.finden) return z.duplikatwerkzeug.finden(kandidaten, cloud, lauf);
        return duplikate_finden(kandidaten, cloud, lauf, hash_zugang());
    } catch (...) {
        return Ergebnis<DuplikatFund>::fehlschlag(ursache("finder: "));
    }
}

// The end of a search: stores its result if it is still current; the end
// event to send, or none for a search that is no longer current.
std::optional<std::string> abschliessen(Zustand& z, Ergebnis<DuplikatFund>& fund, Vergleichsstand& stand,
                                        const std::shared_ptr<DuplikatLauf>& lauf, Ende& ende) {
    auto slot = z.duplikatlauf.sperren();
    if (slot->get() != lauf.get()) return std::nullopt;
    if (!fund) {
        // A part that failed cancelled the search: its reason, not the cancel.
        if (lauf->gestoert.load()) return ende_ereignis("fehler", ende.grund_lesen());
        return ende_ereignis(fund.fehler() == "abgebrochen" ? "abgebrochen" : "fehler", fund.fehler());
    }
    DuplikatErgebnis e;
    e.gruppen = std::move(fund->gruppen);
    e.vergleichsstand = std::move(stand);
    // The identity and change time of each member, as its hashing opened it.
    for (const auto& [id, s] : fund->gesehen)
        e.vergleichsstand[id] = s;
    e.verglichen = fund->verglichen;
    e.nicht_lesbar = fund->nicht_lesbar;
    e.cloud = fund->cloud;
    auto ergebnis = z.duplikat_ergebnis.sperren();
    *ergebnis = std::move(e);
    return ende_ereignis("fertig", "");
}

void faden(Zustand& z, std::function<void()> arbeit) {
    if (z.duplikatwerkzeug.starten)
        z.duplikatwerkzeug.starten(std::move(arbeit));
    else
        faden_starten(z, std::move(arbeit));
}

// A search whose threads could not all start: it ends at once with
// "fehler", so the page does not wait for it.
void nicht_gestartet(Zustand& z, Shell& shell, const std::shared_ptr<DuplikatLauf>& lauf, Ende& ende) {
    ende.stoeren(*lauf, ursache("no thread: "));
    ende.beendet.setzen();
    if (ist_aktuell(z, lauf))
        still_senden(shell, DUPLIKATE_EREIGNIS, ende_ereignis("fehler", ende.grund_lesen()));
}

Vergleichsstand stand_bilden(const std::vector<DuplikatKandidat>& kandidaten) {
    Vergleichsstand stand;
    stand.reserve(kandidaten.size());
    for (const DuplikatKandidat& k : kandidaten)
        stand[k.id] = Stand{k.groesse, k.zeit};
    return stand;
}

} // namespace

std::string duplikat_fortschritt_json(const DuplikatLauf& lauf) {
    JsonText j;
    j.objekt_auf();
    j.schluessel("art").text("fortschritt");
    j.schluessel("stufe").zahl(static_cast<uint64_t>(lauf.stufe.load()));
    j.schluessel("erledigt").zahl(lauf.erledigt.load());
    j.schluessel("gesamt").zahl(lauf.gesamt.load());
    j.objekt_zu();
    return j.nehmen();
}

namespace {

// One "fortschritt" event at once and then one per interval, until the
// search has ended or is cancelled.
void fortschritt_melden(Zustand& z, Shell& shell, std::shared_ptr<DuplikatLauf> lauf,
                        std::shared_ptr<Ende> ende) {
    // A cancel does not wake the ticker: the cancelled search ends soon after,
    // and its end does.
    auto melden = [&] {
        if (lauf->abbrechen.load()) return false;
        still_senden(shell, DUPLIKATE_EREIGNIS, duplikat_fortschritt_json(*lauf));
        return true;
    };
    try {
        if (ende->beendet.gesetzt() || !melden()) return;
        ticker_laufen(ende->beendet, z.duplikatwerkzeug.takt, melden);
    } catch (...) {
        ende->stoeren(*lauf, ursache("progress: "));
    }
}

// The candidates of the stored tree, read here rather than on the main
// thread (the tree's every file and its path), and the comparison.
Ergebnis<DuplikatFund> kandidaten_vergleichen(Zustand& z, uint64_t min, DuplikatLauf& lauf,
                                              Vergleichsstand& stand) {
    if (lauf.abbrechen.load()) return Ergebnis<DuplikatFund>::fehlschlag("abgebrochen");
    Kandidatenwahl wahl;
    {
        auto baum = baum_lesen(z);
        if (!baum) return Ergebnis<DuplikatFund>::fehlschlag(baum.fehler());
        wahl = duplikat_kandidaten(baum.wert().baum(), min);
    }
    stand = stand_bilden(wahl.kandidaten);
    return vergleichen(z, wahl.kandidaten, wahl.cloud, lauf);
}

// Runs the search; if it is still current at its end, stores the result and
// sends the end event.
void arbeiten(Zustand& z, Shell& shell, uint64_t min, std::shared_ptr<DuplikatLauf> lauf,
              std::shared_ptr<Ende> ende) {
    Vergleichsstand stand;
    Ergebnis<DuplikatFund> fund = Ergebnis<DuplikatFund>::fehlschlag("");
    try {
        fund = kandidaten_vergleichen(z, min, *lauf, stand);
    } catch (...) {
        fund = Ergebnis<DuplikatFund>::fehlschlag(ursache("candidates: "));
    }
    ende->beendet.setzen();
    std::optional<std::string> json;
    try {
        json = abschliessen(z, fund, stand, lauf, *ende);
    } catch (...) {
        if (ist_aktuell(z, lauf)) json = ende_ereignis("fehler", ursache("storing: "));
    }
    if (json) still_senden(shell, DUPLIKATE_EREIGNIS, std::move(*json));
}

} // namespace

std::string duplikate_antwort(const Baum& baum, const DuplikatErgebnis& e) {
    const std::size_t n = baum.knoten.size();
    std::size_t mitglieder = 0;
    for (const DuplikatGruppe& g : e.gruppen)
        mitglieder += g.ids.size();
    JsonText j;
    j.text().reserve(mitglieder * 320 + e.gruppen.size() * 48 + 256);
    uint64_t summe = 0;
    std::vector<uint32_t> bleiben;
    j.objekt_auf().schluessel("gruppen").liste_auf();
    for (const DuplikatGruppe& g : e.gruppen) {
        bleiben.clear();
        for (uint32_t id : g.ids)
            if (id < n && !(baum.knoten[id].flags & ENTFERNT)) bleiben.push_back(id);
        if (bleiben.size() < 2) continue;
        summe = satt_addieren(summe, verschwendet(bleiben.size(), g.groesse));
        j.objekt_auf().schluessel("groesse").zahl(g.groesse).schluessel("zeilen").liste_auf();
        for (uint32_t id : bleiben)
            zeile_schreiben(j, zeile_bauen(baum, id, true));
        j.liste_zu().objekt_zu();
    }
    j.liste_zu();
    j.schluessel("verschwendet").zahl(summe);
    j.schluessel("verglichen").zahl(e.verglichen);
    j.schluessel("nicht_lesbar").zahl(e.nicht_lesbar);
    j.schluessel("cloud").zahl(e.cloud);
    j.objekt_zu();
    return j.nehmen();
}

// ---- the commands ------------------------------------------------------------------

Antwort befehl_duplikate_starten(Aufruf& a) {
    Zustand& z = a.z;
    {
        // Only whether there is a tree to search: its candidates are read by
        // the search's own thread.
        auto baum = baum_lesen(z);
        if (!baum) return Antwort::fehler(baum.fehler());
    }
    const uint64_t min = a.arg.u64("min");
    auto lauf = std::make_shared<DuplikatLauf>();
    {
        auto slot = z.duplikatlauf.sperren();
        if (*slot) (*slot)->abbrechen.store(true);
        *slot = lauf;
    }
    auto ende = std::make_shared<Ende>();
    Shell& shell = a.shell;
    try {
        faden(z, [&z, &shell, lauf, ende] { fortschritt_melden(z, shell, lauf, ende); });
    } catch (...) {
        nicht_gestartet(z, shell, lauf, *ende);
        return Antwort::null();
    }
    try {
        faden(z, [&z, &shell, min, lauf, ende] { arbeiten(z, shell, min, lauf, ende); });
    } catch (...) {
        nicht_gestartet(z, shell, lauf, *ende);
    }
    return Antwort::null();
}

Antwort befehl_duplikate_abbrechen(Aufruf& a) {
    auto slot = a.z.duplikatlauf.sperren();
    if (*slot) (*slot)->abbrechen.store(true);
    return Antwort::null();
}

Antwort befehl_duplikate(Aufruf& a) {
    // Tree lock before result lock, as everywhere.
    auto baum = baum_lesen(a.z);
    auto ergebnis = a.z.duplikat_ergebnis.sperren();
    if (!*ergebnis) return Antwort::null();
    if (!baum) return Antwort::fehler(baum.fehler());
    return Antwort::wert(duplikate_antwort(baum.wert().baum(), **ergebnis));
}
