#pragma once
// Scan jobs: the progress ticker, the scan worker and the event `suche`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "anwendung/zustand.hpp"
#include "shell/shell.hpp"

constexpr std::string_view SUCHE_EREIGNIS = "suche";

// The ticker thread's body: one "fortschritt" event per interval while the
// job is current and not over.
void fortschritt_melden(Zustand& z, Shell& shell, std::shared_ptr<Suchlauf> lauf);

// The worker thread's body: walks, and at the end, if its job is still
// current, installs the tree, the summary and sends the end event.
void suchlauf_ausfuehren(Zustand& z, Shell& shell, std::string ziel, std::shared_ptr<Suchlauf> lauf,
                         bool unterordner, bool schnell, std::uintptr_t fenster);

// Whether the scan slot holds the job with number `nr`.
bool suchlauf_aktuell(Zustand& z, uint64_t nr);

// Payloads of the event `suche`.
std::string fortschritt_json(Suchlauf& lauf, Phase phase);
std::string fertig_json(uint64_t nr);
// "abgebrochen" exactly when `grund` is "abgebrochen", else "fehler".
std::string ende_json(const std::string& grund, uint64_t nr);
