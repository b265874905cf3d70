#pragma once
// The summary, entry, path and defaults answers. The tree bodies work on a
// tree the caller holds locked for reading; the caller answers "kein_baum"
// and "baum" before them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"

// The summary of a finished scan, stored beside its tree.
struct Suchinfo {
    std::string ziel;
    bool unterordner = false;
    std::string modus;
    double sekunden = 0.0;
    std::string hinweis;
    uint64_t laufwerk_gesamt = 0;
    uint64_t laufwerk_frei = 0;
};

std::string uebersicht_antwort(const Baum& baum, const Suchinfo& info);
// The node with its path and its ancestors, or "weg".
Ergebnis<std::string> eintrag_antwort(const Baum& baum, uint32_t id);
// The node's full path as a JSON text, also for a removed node; or "weg".
Ergebnis<std::string> pfad_antwort(const Baum& baum, uint32_t id);

// The word after the first argument equal to `schalter`, lower-cased in
// ASCII, when it is one of the two words.
std::optional<std::string> vorgabe_lesen(const std::vector<std::string>& argumente, std::string_view schalter,
                                         std::string_view erstes, std::string_view zweites);
// {"theme":…,"lang":…,"admin":…,"plattform":…,"trenner":…}; `argumente`
// are the process arguments, the program path first.
std::string vorgaben_antwort(const std::vector<std::string>& argumente, bool admin);
