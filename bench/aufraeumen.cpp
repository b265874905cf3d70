// quarn-bench aufraeumen orte|temp: the clean-up places measured, or the
// temp clean-up run, over this platform's services and the environment
// (TMPDIR, HOME, XDG_*), with one JSON line of times and answers.
#include <cstdio>

#include "bench.hpp"
#include "plattform/plattform.hpp"

static int aufraeumen(const std::vector<std::string>& a) {
    if (a.empty() || (a[0] != "orte" && a[0] != "temp")) {
        std::fprintf(stderr, "usage: quarn-bench aufraeumen orte|temp\n");
        return 2;
    }
    const AufraeumWelt welt = aufraeum_welt(0);
    double t0 = sekunden_jetzt();
    std::string antwort;
    if (a[0] == "orte") {
        antwort = aufraeumorte_als_json(aufraeumorte_ermitteln(welt));
    } else {
        Ergebnis<TempErgebnis> e = temp_leeren_ausfuehren(welt);
        if (!e) {
            std::printf("{\"fehler\":\"%s\"}\n", e.fehler().c_str());
            return 1;
        }
        antwort = temp_ergebnis_als_json(e.wert());
    }
    double t1 = sekunden_jetzt();
    std::printf("{\"sekunden\":%.6f,\"antwort\":%s}\n", t1 - t0, antwort.c_str());
    return 0;
}

static Anmeldung anmeldung("aufraeumen", aufraeumen);
