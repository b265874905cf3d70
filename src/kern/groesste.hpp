#pragma once
// Files picked by size and age: the largest files, and the old entries of a
// freshly walked folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"

constexpr std::size_t GROESSTE_MAX_ZEILEN = 1000;
constexpr uint64_t SPANNE_ZWEI_JAHRE = UINT64_C(630720000000000); // 730 days in FILETIME units
constexpr uint64_t SPANNE_EIN_TAG = UINT64_C(864000000000);

// The age limit: the clock cut to whole milliseconds since 1970 (a clock
// before 1970 counts as 1970), back in FILETIME units, minus the span, and
// 0 where that would be negative. An entry is old when its time is below it.
uint64_t altersgrenze(uint64_t jetzt_filetime, uint64_t spanne);

struct GroessteAuftrag {
    std::optional<std::string_view> art; // a kind name, else all kinds
    bool alt = false;
    bool alle = false;
    uint64_t jetzt = 0; // the clock, read before the tree was locked
};

// The ids of the largest qualifying files of the chosen kind, largest first,
// ties by id; at most GROESSTE_MAX_ZEILEN.
struct GroessteAuswahl {
    std::vector<uint32_t> ids;
    struct Summe {
        uint64_t anzahl = 0, groesse = 0;
    } summen[9], alle;
};
GroessteAuswahl groesste_waehlen(const Baum& baum, const GroessteAuftrag& auftrag);

// The answer of `groesste` over a tree the caller holds locked for reading.
Ergebnis<std::string> groesste_antwort(const Baum& baum, const GroessteAuftrag& auftrag);

// The direct children of node 0 unchanged for a day, links left out, in the
// stored child order.
std::vector<uint32_t> alte_eintraege(const Feld<Knoten>& knoten, uint64_t jetzt_filetime);
