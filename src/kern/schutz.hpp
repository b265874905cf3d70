#pragma once
// Protection reasons: why an entry must not go to the recycle bin.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"

enum Schutzgrund : uint8_t {
    SCHUTZ_KEINER = 0,
    SCHUTZ_WINDOWS = 1,
    SCHUTZ_PROGRAMM = 2,
    SCHUTZ_SYSTEM = 3,
    SCHUTZ_SPIEL = 4,
    SCHUTZ_GRUNDORDNER = 5,
    SCHUTZ_MORVEK = 6,
    SCHUTZ_WINDOWSRESTE = 7,
    SCHUTZ_VERWEIS = 8,
    SCHUTZ_NICHT = 255,
};

struct Schutzregel {
    std::string pfad;
    uint8_t grund = 0;
};

struct Schutzregeln {
    std::vector<Schutzregel> regeln;
    unsigned max_tiefe = 0;
};

// The marking step of the tree finishing: every node's `schutzgrund` and the
// `ENTHAELT` marks.
void schutz_markieren(Baum& baum, const Schutzregeln& regeln);

// The reason that applies to a node (1..8), or 255 for none.
uint8_t schutz_fuer_knoten(const Feld<Knoten>& knoten, uint32_t id);

// "windows" … "verweis"; the empty text for 0, 255 and any other value.
std::string_view schutzgrund_name(uint8_t grund);
