#include "kern/schutz.hpp"

// The rules come with their own module; until then no node gets a reason.
void schutz_markieren(Baum&, const Schutzregeln&) {}

uint8_t schutz_fuer_knoten(const Feld<Knoten>& knoten, uint32_t id) {
    if (id == 0) return SCHUTZ_GRUNDORDNER;
    const Knoten& k = knoten[id];
    if (k.schutzgrund >= 1 && k.schutzgrund <= 8) return k.schutzgrund;
    if (k.flags & VERWEIS) return SCHUTZ_VERWEIS;
    return SCHUTZ_NICHT;
}

std::string_view schutzgrund_name(uint8_t g) {
    static constexpr std::string_view namen[] = {"",        "windows",     "programm", "system",      "spiel",
                                                 "grundordner", "morvek", "windowsreste", "verweis"};
    return g <= 8 ? namen[g] : std::string_view{};
}
