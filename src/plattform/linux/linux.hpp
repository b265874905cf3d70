#pragma once
#include <cstdint>
#include <optional>
#include <string>

// errno to the Windows error code the core understands.
uint32_t linux_fehlercode(int e);
// Seconds and nanoseconds since 1970 as a FILETIME; 0 before 1601.
uint64_t filetime_aus(int64_t sek, uint32_t nsek);
// Opens a folder for listing, also when its path is longer than PATH_MAX.
int ordner_oeffnen(const std::string& pfad);
// The home folder: HOME when it is an absolute path, else the password
// database's entry of this user.
std::optional<std::string> heimordner_linux();
// Reads a whole file, also one of /proc whose size is not known beforehand;
// none when it cannot be read or is longer than `hoechstens` bytes.
std::optional<std::string> ganz_lesen(const std::string& pfad, std::size_t hoechstens);
