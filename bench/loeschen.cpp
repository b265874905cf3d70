// quarn-bench loeschen-baum [--eintraege N] [--runden R]
//   The tree update on a synthetic tree in memory: removing one folder of
//   10,000 files, and removing 1,000 separate files (the time the write lock
//   is held). One JSON line.
// quarn-bench loeschen-papierkorb ORDNER [--anzahl N]
//   The whole removal of N files through the trash (check, move, tree update)
//   against `gio trash` and `trash-put` on the same number of files in the
//   same run. HOME and XDG_DATA_HOME point below ORDNER before anything asks
//   for them, so no real trash is touched. One JSON line.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "anwendung/loeschen.hpp"
#include "bench.hpp"
#include "kern/ansichten_fixtur.hpp"
#include "kern/loeschen.hpp"
#include "plattform/plattform.hpp"

namespace {

// A root with folders of `je` files; the first folder holds `gross` files.
// Built by hand like the tests' trees, with no kind set.
Baum synthetisch(uint64_t eintraege, uint32_t je, uint32_t gross) {
    fixtur::Bau t("/synthetisch");
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    auto datei = [&](uint32_t eltern, uint32_t i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        t.datei(eltern, "f" + std::to_string(i), x % 1000000, 0);
    };
    const uint32_t ordner = t.ordner(0, "gross");
    for (uint32_t i = 0; i < gross; ++i)
        datei(ordner, i);
    for (uint32_t o = 0; t.b.knoten.size() < eintraege; ++o) {
        const uint32_t unter = t.ordner(0, "o" + std::to_string(o));
        for (uint32_t i = 0; i < je && t.b.knoten.size() < eintraege; ++i)
            datei(unter, i);
    }
    return std::move(t.fertig());
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int baum_messen(const std::vector<std::string>& a) {
    const uint64_t n = option(a, "--eintraege") ? std::stoull(*option(a, "--eintraege")) : 1000000;
    const int runden = option(a, "--runden") ? std::max(1, std::stoi(*option(a, "--runden"))) : 5;
    const Baum vorlage = synthetisch(n, 100, 10000);
    std::vector<double> ordner_t, einzeln_t;
    for (int r = 0; r < runden; ++r) {
        Baum b = vorlage;
        std::vector<PapierkorbAuftrag> ein = {{u"", 1, wirksame_groesse(b.knoten[1])}};
        LoeschErgebnis e;
        double t0 = sekunden_jetzt();
        verschiebung_anwenden(b, ein, PapierkorbErgebnis{{true}, {}, false}, true, e);
        ordner_t.push_back(sekunden_jetzt() - t0);

        // 1,000 files spread over the folders: one in every tenth folder's
        // row of files, each with its own ancestors to re-sort.
        Baum c = vorlage;
        std::vector<PapierkorbAuftrag> viele;
        for (uint32_t id = 10002; viele.size() < 1000 && id < c.knoten.size(); id += 997)
            if (!(c.knoten[id].flags & ORDNER)) viele.push_back({u"", id, wirksame_groesse(c.knoten[id])});
        PapierkorbErgebnis alle{std::vector<bool>(viele.size(), true), {}, false};
        LoeschErgebnis f;
        t0 = sekunden_jetzt();
        verschiebung_anwenden(c, viele, alle, true, f);
        einzeln_t.push_back(sekunden_jetzt() - t0);
    }
    std::printf("{\"eintraege\":%zu,\"ordner_10000_ms\":%.3f,\"dateien_1000_ms\":%.3f,\"runden\":%d}\n",
                vorlage.knoten.size(), median(ordner_t) * 1e3, median(einzeln_t) * 1e3, runden);
    return 0;
}

#ifndef _WIN32
// The trash comparison is Linux-only: its peers are the desktop's tools.
std::vector<std::string> dateien_machen(const std::string& ordner, int anzahl) {
    std::string mk = "mkdir -p '" + ordner + "'";
    if (std::system(mk.c_str()) != 0) return {};
    std::vector<std::string> z;
    for (int i = 0; i < anzahl; ++i) {
        z.push_back(ordner + "/f" + std::to_string(i));
        std::ofstream(z.back()) << i;
    }
    return z;
}

double befehl_messen(const std::string& programm, const std::vector<std::string>& pfade) {
    std::string liste = pfade.front().substr(0, pfade.front().rfind('/')) + "/../liste";
    {
        std::ofstream f(liste, std::ios::binary);
        for (const auto& p : pfade)
            f << p << '\0';
    }
    const std::string k = "xargs -0 " + programm + " < '" + liste + "' > /dev/null 2>&1";
    const double t0 = sekunden_jetzt();
    const int rc = std::system(k.c_str());
    const double t = sekunden_jetzt() - t0;
    return rc == 0 ? t : -1;
}

int papierkorb_messen(const std::vector<std::string>& a) {
    if (a.empty() || a[0].empty() || a[0][0] != '/') {
        std::fprintf(stderr, "usage: quarn-bench loeschen-papierkorb ABSOLUTER_ORDNER [--anzahl N]\n");
        return 2;
    }
    const std::string basis = a[0];
    const int anzahl = option(a, "--anzahl") ? std::stoi(*option(a, "--anzahl")) : 1000;
    const std::string heim = basis + "/heim";
    std::system(("mkdir -p '" + heim + "/.local/share'").c_str());
    setenv("HOME", heim.c_str(), 1);
    setenv("XDG_DATA_HOME", (heim + "/.local/share").c_str(), 1);

    auto q = dateien_machen(basis + "/quarn/dateien", anzahl);
    Zustand z;
    Fortschritt fs;
    auto b = normal_suchen(basis + "/quarn", true, fs, SCHUTZREGELN());
    if (!b || q.empty()) return 1;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < b.wert().knoten.size(); ++i)
        if (!(b.wert().knoten[i].flags & ORDNER)) ids.push_back(i);
    z.baum.einsetzen(std::move(b.wert()), 1, nullptr);
    // The check alone, as the confirmation dialog asks it first.
    double t0 = sekunden_jetzt();
    {
        auto l = z.baum.lesen();
        loeschen_pruefen(l->baum(), ids, *papierkorb_pruefer());
    }
    const double pruefung = sekunden_jetzt() - t0;
    t0 = sekunden_jetzt();
    auto e = loeschen_ausfuehren(z, ids, false, loeschwerkzeug_der_plattform());
    const double quarn = sekunden_jetzt() - t0;
    if (!e || e.wert().entfernt != static_cast<uint64_t>(anzahl)) return 1;

    const double gio = befehl_messen("gio trash", dateien_machen(basis + "/gio/dateien", anzahl));
    const double tp = befehl_messen("trash-put", dateien_machen(basis + "/trashput/dateien", anzahl));
    std::printf(
        "{\"dateien\":%d,\"pruefung_s\":%.3f,\"quarn_s\":%.3f,\"gio_trash_s\":%.3f,\"trash_put_s\":%.3f,"
        "\"gio_durch_quarn\":%.2f,\"trash_put_durch_quarn\":%.2f}\n",
        anzahl, pruefung, quarn, gio, tp, gio / quarn, tp / quarn);
    return 0;
}

Anmeldung papierkorb_anmeldung("loeschen-papierkorb", papierkorb_messen);
#endif

Anmeldung baum_anmeldung("loeschen-baum", baum_messen);

} // namespace
