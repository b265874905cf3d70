#pragma once
// The operating-system services. Exactly one implementation is compiled per
// target (linux/, windows/); everything above this line is portable.
#include <cstdint>
#include <optional>
#include <string>

#include <vector>

#include "kern/laufwerke.hpp"
#include "kern/suche.hpp"

// Called once at process start, before any scan.
void plattform_start();

// The folder lister of this platform.
Lister& datei_lister();

// An environment variable when it is set and valid Unicode, as UTF-8.
std::optional<std::string> umgebung(const char* name);

// Number of processors (0 when unknown).
unsigned prozessoren();

// The current time as a Windows FILETIME.
uint64_t jetzt_filetime();

// Peak resident memory of this process in bytes (0 when unknown).
uint64_t spitzen_speicher();

// The normal walk with this platform's lister and worker count.
Ergebnis<Baum> normal_suchen(std::string_view ziel, bool unterordner, Fortschritt& fortschritt,
                             const Schutzregeln& regeln);

// The process-wide protection rules, built from the environment on first use.
const Schutzregeln& SCHUTZREGELN();

// The drives as the start page shows them: on Windows the drive letters, on
// Linux the mounts that hold data. Never fails; unreadable drives are left out.
std::vector<Laufwerk> laufwerke_lesen();
