// The probe and benchmark tool: scans with the real code and prints one JSON line.
#include <chrono>
#include <cstdio>

#include "bench.hpp"
#include "kern/json.hpp"
#include "plattform/plattform.hpp"

std::map<std::string, Unterbefehl>& unterbefehle() {
    // Built on the first call, so static objects in other source files can use the map before
    // main, whatever order they are initialised in.
    static std::map<std::string, Unterbefehl> m;
    return m;
}

double sekunden_jetzt() {
    using namespace std::chrono;
    // A steady clock doesn't jump when the system time is set; only differences between two
    // readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

const std::string* option(const std::vector<std::string>& a, const std::string& name) {
    // Stops one short of the end, so a name in last place has no value and gives nullptr. The
    // first match wins, and the pointer is valid only while the vector stays unchanged.
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] == name) return &a[i + 1];
    return nullptr;
}

bool schalter(const std::vector<std::string>& a, const std::string& name) {
    for (const auto& s : a)
        if (s == name) return true;
    return false;
}

std::string suchen_argumente(const std::string& ziel) {
    JsonText args;
    args.objekt_auf().schluessel("ziel").text(ziel).schluessel("unterordner").wahrheit(true);
    // "schnell" is false, so the commands built with this ask for the scan without the fast mode.
    args.schluessel("schnell").wahrheit(false).objekt_zu();
    return args.nehmen();
}

int main(int argc, char** argv) {
    plattform_start();
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty() || !unterbefehle().count(a[0])) {
        std::fprintf(stderr, "usage: quarn-bench COMMAND ...\ncommands:");
        for (auto& [n, f] : unterbefehle())
            std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::string name = a[0];
    // The name is copied first because erasing shifts the rest down: the subcommand finds its own
    // first argument at a[0].
    a.erase(a.begin());
    return unterbefehle()[name](a);
}
