// Process entry: the fast-mode helper or the window with the page.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "anwendung/anwendung.hpp"
#include "plattform/plattform.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
    // Before the first allocation of note: the tree's arrays rely on the
    // allocator's set-up, and on Windows a drive without a medium must fail
    // quietly instead of raising a dialog.
    plattform_start();
    std::vector<std::string> argumente(argv, argv + argc);
    // The elevated fast-mode helper builds no window.
    if (argumente.size() >= 2 && argumente[1] == "--mft-helfer") return mft_helfer(argumente);

    try {
        Zustand& z = zustand_anlegen(argumente);
        ShellStart start;
        start.argumente = argumente;
        start.einrichten = [&z](Shell& shell) { hauptfenster_merken(z, shell); };
        start.befehle = [&z](Shell& shell, std::string_view name, std::string_view args,
                             std::unique_ptr<Antworter> antwort) {
            return befehl_verteilen(z, shell, name, args, std::move(antwort));
        };
        return shell_ausfuehren(std::move(start));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quarn startet nicht: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Quarn startet nicht: unbekannter Fehler\n");
    }
    return START_FEHLGESCHLAGEN;
}
