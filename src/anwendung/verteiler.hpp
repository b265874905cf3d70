#pragma once
// The command table behind `befehl_verteilen`.
#include <span>
#include <string_view>
#include <vector>

#include "anwendung/argumente.hpp"
#include "anwendung/befehle.hpp"

// Where a body runs: inside the dispatcher's call on the shell's main
// thread, or as a task on the shell's blocking pool, answering from there.
enum class Ablauf { haupt, aufgabe };

struct Befehl {
    std::string_view name;
    std::vector<Argument> argumente;
    Ablauf ablauf;
    Koerper koerper;
};

std::span<const Befehl> befehlstabelle();
// The command of exactly this name, or none.
const Befehl* befehl_finden(std::string_view name);
