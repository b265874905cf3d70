#pragma once
// The application above the shell: its state and its command set.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

struct Zustand;

// Creates the process's one state; `argumente` are the process arguments,
// the program path first (the defaults command reads --theme and --lang).
Zustand& zustand_anlegen(const std::vector<std::string>& argumente);

// The shell's setup hook: remembers the main window and builds the
// protection rules once, at start-up.
void hauptfenster_merken(Zustand& z, Shell& shell);

// The invoke handler: false when `name` is not one of the program's commands.
bool befehl_verteilen(Zustand& z, Shell& shell, std::string_view name, std::string_view argumente,
                      std::unique_ptr<Antworter> antwort);
