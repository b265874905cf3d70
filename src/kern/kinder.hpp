#pragma once
// The children of one node as rows, in one of four orders.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"

constexpr std::size_t KINDER_MAX_ZEILEN = 2000;

enum class Sortierung { gespeichert, name, zeit, dateien };

// "name", "zeit", "dateien" compared exactly; anything else, and none, is
// the stored order.
Sortierung sortierung_aus(std::optional<std::string_view> text);

// The node's children in the chosen order (all of them).
std::vector<uint32_t> kinder_ordnen(const Baum& baum, uint32_t id, Sortierung s);

// The answer of `kinder` over a tree the caller holds locked for reading:
// {"zeilen":[…],"mehr_anzahl":…,"mehr_groesse":…}, or "weg".
Ergebnis<std::string> kinder_antwort(const Baum& baum, uint32_t id,
                                     std::optional<std::string_view> sortierung);
