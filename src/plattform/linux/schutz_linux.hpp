#pragma once
// The sources of the Linux protection rules, visible for tests.
#include <string>
#include <string_view>
#include <vector>

// The mount points of a /proc/self/mountinfo text (octal escapes decoded).
std::vector<std::string> einhaengepunkte_aus_mountinfo(std::string_view text);
// The mount roots of this process's mount namespace, read now.
std::vector<std::string> einhaengepunkte_lesen();
