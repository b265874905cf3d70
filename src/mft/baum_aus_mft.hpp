#pragma once
// The result tree built from the record table, breadth first from the root
// folder (record 5), finished like a walked tree.
#include <string_view>

#include "kern/baum.hpp"
#include "kern/schutz.hpp"
#include "mft/satz.hpp"

constexpr uint32_t WURZELSATZ = 5;

// The tree below `ziel` (the volume's root path); entries without a name,
// not in use, under a parent that is no folder in use, or unreachable from
// record 5 are left out.
Baum baum_aus_mft(const MftTabelle& tabelle, std::string_view ziel, const Schutzregeln& regeln);
