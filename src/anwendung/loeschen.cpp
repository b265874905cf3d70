#include "anwendung/loeschen.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <unordered_set>

#include "kern/fehlercodes.hpp"
#include "plattform/plattform.hpp"

Loeschwerkzeug loeschwerkzeug_der_plattform() {
    Loeschwerkzeug w;
    w.pruefer = [] { return papierkorb_pruefer(); };
    w.verschieben = [](const Verschiebeauftrag& a, std::uintptr_t f) { return papierkorb_verschieben(a, f); };
    w.stand = [](const Wurzelangabe& wurzel, std::u16string_view relativ) {
        return dateistand_lesen(wurzel, relativ);
    };
    return w;
}

// A failure of the move's thread is one inside the program: "intern" with
// its cause, like every other such failure.
Ergebnis<PapierkorbErgebnis> com_thread_verschieben(const Loeschwerkzeug& w, const Verschiebeauftrag& auftrag,
                                                    std::uintptr_t fenster) {
    using E = Ergebnis<PapierkorbErgebnis>;
    const auto gescheitert = [](const std::string& was) {
        return E::fehlschlag(mit_ursache(fehlercode("intern"), "move thread: " + was));
    };
    std::optional<PapierkorbErgebnis> ergebnis;
    std::string fehler;
    try {
        std::thread faden([&] {
            try {
                ergebnis = w.verschieben(auftrag, fenster);
            } catch (...) {
                fehler = ausnahme_text(std::current_exception());
            }
        });
        faden.join();
    } catch (...) {
        return gescheitert(ausnahme_text(std::current_exception()));
    }
    if (!ergebnis) return gescheitert(fehler);
    return std::move(*ergebnis);
}

namespace {

// The groups of the stored result that hold a chosen id, and what the
// comparison recorded of their members: copied under the result's lock, so
// that the files are looked at after it is released (the page's thread
// takes it to list the groups).
struct Duplikatauszug {
    std::vector<DuplikatGruppe> gruppen;
    Vergleichsstand stand;
};

template <class E> Duplikatauszug auszug(const E& erg, const std::vector<uint32_t>& kandidaten) {
    Duplikatauszug a;
    if constexpr (requires {
                      erg.gruppen;
                      erg.vergleichsstand;
                  }) {
        const std::unordered_set<uint32_t> gewaehlt(kandidaten.begin(), kandidaten.end());
        for (const DuplikatGruppe& g : erg.gruppen) {
            if (std::none_of(g.ids.begin(), g.ids.end(),
                             [&](uint32_t id) { return gewaehlt.count(id) != 0; }))
                continue;
            a.gruppen.push_back(g);
            for (uint32_t id : g.ids)
                if (auto it = erg.vergleichsstand.find(id); it != erg.vergleichsstand.end())
                    a.stand.insert(*it);
        }
    }
    return a;
}

// The duplicate mode's filter over the copied groups, with each file looked
// at as the move would find it.
std::vector<uint32_t> nach_duplikaten(const Baum& baum, const Duplikatauszug& a,
                                      const std::vector<uint32_t>& kandidaten, const Loeschwerkzeug& w,
                                      std::vector<Fehlschlag>& fehler) {
    const Wurzelangabe wurzel = wurzelangabe(baum);
    Duplikatfragen fragen;
    fragen.stand = [&](uint32_t id) { return w.stand(wurzel, papierkorb_auftrag(baum, id).relativ); };
    fragen.vergleich = [&](uint32_t id) -> std::optional<Vergleichswert> {
        auto it = a.stand.find(id);
        if (it == a.stand.end()) return std::nullopt;
        return it->second;
    };
    return duplikate_filtern(baum, kandidaten, a.gruppen, fragen, fehler);
}

// Steps under the read side: the check, the duplicate filter, the orders.
// Gives the error to answer, or nothing.
std::optional<std::string> vorbereiten(Zustand& z, const BaumSperre::Lesen& lesen,
                                       const std::vector<uint32_t>& ids, bool duplikate,
                                       const Loeschwerkzeug& w, Verschiebeauftrag& auftrag,
                                       LoeschErgebnis& ergebnis) {
    const Baum& baum = lesen.baum();
    LoeschPruefung p = loeschen_pruefen(baum, ids, *w.pruefer());
    for (const Abgelehnt& s : p.abgelehnt)
        ergebnis.fehler.push_back({s.name, s.grund});
    std::vector<uint32_t> kandidaten;
    for (const Zeile& zeile : p.ok)
        kandidaten.push_back(zeile.id);
    if (duplikate) {
        Duplikatauszug a;
        {
            auto erg = z.duplikat_ergebnis.sperren();
            if (!erg->has_value()) return std::string(fehlercode("keine_duplikate"));
            a = auszug(**erg, kandidaten);
        }
        kandidaten = nach_duplikaten(baum, a, kandidaten, w, ergebnis.fehler);
    }
    auftrag.wurzel = wurzelangabe(baum);
    for (uint32_t id : kandidaten)
        auftrag.eintraege.push_back(papierkorb_auftrag(baum, id));
    return std::nullopt;
}

} // namespace

Ergebnis<LoeschErgebnis> loeschen_ausfuehren(Zustand& z, const std::vector<uint32_t>& ids, bool duplikate,
                                             const Loeschwerkzeug& w) {
    std::lock_guard<std::mutex> eine(z.loeschsperre);
    LoeschErgebnis ergebnis;
    Verschiebeauftrag auftrag;
    uint64_t geprueft_nr = 0;
    {
        auto lesen = z.baum.lesen();
        if (!lesen) return Ergebnis<LoeschErgebnis>::fehlschlag(lesen.fehler());
        geprueft_nr = lesen.wert().nr();
        if (auto f = vorbereiten(z, lesen.wert(), ids, duplikate, w, auftrag, ergebnis))
            return Ergebnis<LoeschErgebnis>::fehlschlag(*f);
    }
    PapierkorbErgebnis verschoben;
    if (!auftrag.eintraege.empty()) {
        auto e = com_thread_verschieben(w, auftrag, z.hauptfenster.load());
        if (!e) return Ergebnis<LoeschErgebnis>::fehlschlag(e.fehler());
        verschoben = std::move(e.wert());
    }
    auto schreiben = z.baum.schreiben();
    if (!schreiben) return Ergebnis<LoeschErgebnis>::fehlschlag(schreiben.fehler());
    // A scan that installed its tree meanwhile owns these ids now: what moved
    // is reported, but no node of the new tree is touched.
    const bool selber_baum = schreiben.wert().nr() == geprueft_nr;
    verschiebung_anwenden(schreiben.wert().baum(), auftrag.eintraege, verschoben, selber_baum, ergebnis);
    ergebnis.abgebrochen = verschoben.abgebrochen;
    return ergebnis;
}
