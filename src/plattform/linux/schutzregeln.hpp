#pragma once
// The sources of the Linux protection rules, visible for tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/laufwerke.hpp" // Einhaengung and the one mountinfo reader

// The mount points of a mountinfo text.
std::vector<std::string> einhaengepunkte_aus_mountinfo(std::string_view text);
// The mount roots of this process's mount namespace, read now.
std::vector<std::string> einhaengepunkte_lesen();

// The same folder as a canonical path that lies in a bind mount, seen through
// another mount of its file system: a bind of /usr at /mnt/blick makes
// /mnt/blick/share also /usr/share. None when the path is not in a bind mount
// or no other mount shows its folder.
std::optional<std::string> bind_ursprung(const std::vector<Einhaengung>& einhaengungen,
                                         std::string_view pfad);

// The further forms of a scanned root: its canonical path and its path
// outside a bind mount, as far as they exist.
std::vector<std::string> wurzelformen_linux(std::string_view wurzel);
