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

// Until the rule builders exist every scan runs with the empty rule set.
const Schutzregeln& SCHUTZREGELN() {
    static const Schutzregeln leer;
    return leer;
}
