#pragma once
// Subcommands of the probe and benchmark tool register themselves here.
#include <functional>
#include <map>
#include <string>
#include <vector>

using Unterbefehl = std::function<int(const std::vector<std::string>& argumente)>;
std::map<std::string, Unterbefehl>& unterbefehle();

struct Anmeldung {
    Anmeldung(const std::string& name, Unterbefehl f) { unterbefehle()[name] = std::move(f); }
};

// Seconds of a monotonic clock.
double sekunden_jetzt();
// Looks up `--name value` in the arguments.
const std::string* option(const std::vector<std::string>& a, const std::string& name);
bool schalter(const std::vector<std::string>& a, const std::string& name);
// The arguments of the command `suchen` for a normal scan of `ziel` with its
// subfolders, as the page sends them.
std::string suchen_argumente(const std::string& ziel);
