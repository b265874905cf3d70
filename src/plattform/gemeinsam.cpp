#include "plattform/plattform.hpp"

#include <memory>

#include "mft/treiber.hpp"

Ergebnis<Baum> normal_suchen(std::string_view ziel, bool unterordner, Fortschritt& fortschritt,
                             const Schutzregeln& regeln) {
    Suchauftrag a;
    a.ziel = ziel;
    a.unterordner = unterordner;
    a.fortschritt = &fortschritt;
    a.regeln = &regeln;
    a.arbeiter = arbeiterzahl(umgebung("QUARN_THREADS"), prozessoren());
    const std::unique_ptr<Lister> lister = datei_lister_fuer(a.arbeiter);
    a.lister = lister.get();
    const auto vorher = ordner_kennung(ziel);
    Ergebnis<Baum> b = normal_suchen(a);
    if (b) wurzel_kennzeichnen(b.wert(), ziel, vorher);
    return b;
}

void wurzel_kennzeichnen(Baum& baum, std::string_view ziel,
                         const std::optional<std::pair<uint64_t, uint64_t>>& vorher) {
    // A folder swapped in under the root's path while the tree was built would
    // let the removal take the new folder for the walked one.
    const auto nachher = ordner_kennung(ziel);
    const bool gleich = vorher && nachher && *vorher == *nachher;
    baum.geraet = gleich ? vorher->first : 0;
    baum.knoten[0].kennung = gleich ? vorher->second : 0;
}

MftWahl mft_wahl_aus_umgebung() {
    MftWahl wahl;
    wahl.methode = umgebung("QUARN_MFT");
    wahl.faeden = umgebung("QUARN_MFT_THREADS");
    wahl.prozessoren = prozessoren();
    return wahl;
}

const Schutzregeln& SCHUTZREGELN() {
    static const Schutzregeln regeln = schutzregeln_der_plattform();
    return regeln;
}

namespace {

// The walk of the Downloads folder carries no rule: the marks of its
// throw-away tree are read by nothing.
const Schutzregeln& keine_regeln() {
    static const Schutzregeln leer;
    return leer;
}

} // namespace

AufraeumWelt aufraeum_welt(std::uintptr_t fenster) {
    AufraeumWelt w;
    // One progress record for both walks of a call; nothing reads or cancels it.
    auto fortschritt = std::make_shared<Fortschritt>();
    w.temp_ordner = temp_ordner;
    w.downloads_ordner = downloads_ordner;
    w.suchen = [fortschritt](const std::string& ordner) {
        return normal_suchen(ordner, true, *fortschritt, keine_regeln());
    };
    w.temp_suchen = [fortschritt](const std::string& ordner) {
        return normal_suchen(ordner, true, *fortschritt, SCHUTZREGELN());
    };
    w.temp_lage = temp_lage;
    w.papierkorb = papierkorb_stand;
    w.ruhezustand = ruhezustand_groesse;
    w.auslagerung = auslagerung_groesse;
    w.windows_old = windows_old_da;
    w.laufwerk = systemlaufwerk;
    w.jetzt = jetzt_filetime;
    w.verschieben = [fenster](const Verschiebeauftrag& auftrag, uint64_t grenze) {
        return temp_verschieben(auftrag, grenze, fenster);
    };
    return w;
}
