#include "plattform/plattform.hpp"

Ergebnis<Baum> normal_suchen(std::string_view ziel, bool unterordner, Fortschritt& fortschritt,
                             const Schutzregeln& regeln) {
    Suchauftrag a;
    a.ziel = ziel;
    a.unterordner = unterordner;
    a.fortschritt = &fortschritt;
    a.regeln = &regeln;
    a.lister = &datei_lister();
    a.arbeiter = arbeiterzahl(umgebung("QUARN_THREADS"), prozessoren());
    return normal_suchen(a);
}

const Schutzregeln& SCHUTZREGELN() {
    static const Schutzregeln regeln = schutzregeln_der_plattform();
    return regeln;
}
