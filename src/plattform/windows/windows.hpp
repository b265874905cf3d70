#pragma once
// Pieces of the Windows platform layer that tests reach without Win32 state.
#include <cstddef>

#include "kern/suche.hpp"

// Appends the entries of one batch of FILE_ID_BOTH_DIR_INFO records (as
// GetFileInformationByHandleEx wrote them, at most `laenge` bytes) to `liste`,
// without "." and "..". A record that would reach past `laenge` ends the batch.
void verzeichnis_eintraege_lesen(const std::byte* puffer, std::size_t laenge, Ordnerliste& liste);
