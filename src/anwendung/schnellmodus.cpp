#include "anwendung/schnellmodus.hpp"

#include "anwendung/zustand.hpp"
#include "mft/baum_aus_mft.hpp"
#include "mft/helfer.hpp"

namespace {

bool ascii_gleich_ohne_fall(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The fast mode's own error texts become the scan's answer.
SchnellAntwort aus_fehler(const std::string& fehler) {
    SchnellAntwort a;
    if (fehler == "abgebrochen")
        a.fehler = fehler;
    else
        a.hinweis = fehler == "abgelehnt" ? HINWEIS_ABGELEHNT : HINWEIS_SCHNELL_FEHLER;
    return a;
}

SchnellAntwort baum_antwort(Baum b) {
    SchnellAntwort a;
    a.baum = std::move(b);
    return a;
}

// The helper's files for the ticker while the helper runs; afterwards the
// progress file goes, whatever the outcome.
Ergebnis<Helferlauf> helfer_laufen(const std::string& quelle, Suchlauf& lauf, std::uintptr_t fenster,
                                   const Schnellwerkzeug& w, const std::shared_ptr<Helferdateien>& dateien) {
    {
        std::lock_guard<std::mutex> g(lauf.standdatei_sperre);
        lauf.standdatei = dateien;
    }
    auto ergebnis = w.helfer(quelle, w.programm, w.heber, fenster, lauf.fortschritt, dateien.get());
    {
        std::lock_guard<std::mutex> g(lauf.standdatei_sperre);
        lauf.standdatei.reset();
    }
    if (dateien) dateien->stand_loeschen();
    return ergebnis;
}

// The helper way: phase "uac", the helper's run, then "ordnen" from its
// result. Once the result is there the cancel flag is not looked at again.
// The files go on every path: dropping `dateien` removes what is left.
SchnellAntwort ueber_helfer(const std::string& ziel, const std::string& quelle, Suchlauf& lauf,
                            std::uintptr_t fenster, const Schnellwerkzeug& w) {
    lauf.phase_setzen(Phase::uac);
    auto dateien = w.dateien(lauf.nr);
    if (!dateien) return aus_fehler(dateien.fehler());
    auto lauf_ergebnis = helfer_laufen(quelle, lauf, fenster, w, dateien.wert());
    if (!lauf_ergebnis) return aus_fehler(lauf_ergebnis.fehler());
    std::shared_ptr<Helferdateien> d = dateien.wert();
    if (lauf_ergebnis->code != HELFER_OK) {
        if (d) d->ergebnis_loeschen();
        return aus_fehler("helfer");
    }
    lauf.phase_setzen(Phase::ordnen);
    std::optional<std::vector<uint8_t>> bytes;
    if (d) {
        bytes = d->ergebnis_lesen();
        d->ergebnis_loeschen();
    } else {
        bytes = std::move(lauf_ergebnis->ergebnis);
    }
    lauf_ergebnis->ergebnis = {};
    if (!bytes) return aus_fehler("helferdatei");
    std::optional<MftTabelle> tabelle = helferdatei_lesen(*bytes);
    bytes.reset();
    if (!tabelle) return aus_fehler("helferdatei");
    return baum_antwort(baum_aus_mft(*tabelle, ziel, SCHUTZREGELN()));
}

} // namespace

std::optional<Laufwerk> ganzes_laufwerk(std::string_view ziel, const std::vector<Laufwerk>& laufwerke,
                                        Pfadregeln r, bool& wurzel) {
    if (r == Pfadregeln::windows) {
        wurzel = ziel.size() == 3 && ziel[1] == ':' && ziel[2] == '\\';
        if (!wurzel) return std::nullopt;
        for (const Laufwerk& l : laufwerke)
            if (ascii_gleich_ohne_fall(l.pfad, ziel)) return l;
        return std::nullopt;
    }
    for (const Laufwerk& l : laufwerke)
        if (l.pfad == ziel) {
            wurzel = true;
            return l;
        }
    wurzel = false;
    return std::nullopt;
}

Baum mft_ordnen(Suchlauf& lauf, const std::string& ziel, MftTabelle tabelle) {
    lauf.phase_setzen(Phase::ordnen);
    const Schutzregeln& regeln = SCHUTZREGELN();
    Baum b = baum_aus_mft(tabelle, ziel, regeln);
    tabelle = MftTabelle();
    return b;
}

SchnellAntwort schnell_versuchen(const std::string& ziel, bool unterordner, bool schnell, Suchlauf& lauf,
                                 std::uintptr_t fenster, const Schnellwerkzeug& w) {
    // The drive list only when the fast mode is asked for: a scan that does
    // not use it must not wait for drives to be measured (a dead network
    // mount holds the list up to its deadline).
    if (!schnell || !unterordner) return {};
    if (w.pfadregeln == Pfadregeln::windows && !(ziel.size() == 3 && ziel[1] == ':' && ziel[2] == '\\'))
        return {};
    const std::vector<Laufwerk> laufwerke = w.laufwerke();
    bool wurzel = false;
    const std::optional<Laufwerk> laufwerk = ganzes_laufwerk(ziel, laufwerke, w.pfadregeln, wurzel);
    if (!wurzel) return {};
    if (!laufwerk || !schnell_moeglich(*laufwerk)) return {std::nullopt, {}, HINWEIS_KEIN_NTFS};
    const std::optional<std::string> quelle = w.quelle(ziel);
    if (!quelle) return aus_fehler("keine_quelle");
    if (!w.lesbar(*quelle)) return ueber_helfer(ziel, *quelle, lauf, fenster, w);
    lauf.phase_setzen(Phase::schnell);
    auto tabelle = w.lesen(*quelle, lauf.fortschritt);
    if (!tabelle) return aus_fehler(tabelle.fehler());
    return baum_antwort(mft_ordnen(lauf, ziel, std::move(tabelle.wert())));
}
