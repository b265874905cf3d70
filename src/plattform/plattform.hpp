#pragma once
// The operating-system services. Exactly one implementation is compiled per
// target (linux/, windows/); everything above this line is portable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The process-wide protection rules, built from the environment on first use
// (thread-safe; concurrent first callers wait for the one build).
const Schutzregeln& SCHUTZREGELN();

// A rule set built afresh from this platform's environment now.
Schutzregeln schutzregeln_der_plattform();

// The canonical form of an existing path, with every link and alias on the
// way resolved (realpath on Linux, GetFinalPathNameByHandleW on Windows), or
// none when it cannot be resolved.
std::optional<std::string> kanonischer_pfad(std::string_view pfad);

// Whether this process runs with administrator rights.
bool ist_admin();

// The process's command-line arguments as the system holds them now, the
// program path first; read afresh on every call.
std::vector<std::string> prozess_argumente();
