#include "anwendung/zustand.hpp"

#include "anwendung/anwendung.hpp"
#include "plattform/plattform.hpp"

Zustand::Zustand(std::vector<std::string> args) : argumente(std::move(args)) {
    werkzeug.suchen = [](const std::string& ziel, bool unterordner, Fortschritt& f,
                         const Schutzregeln& regeln) { return normal_suchen(ziel, unterordner, f, regeln); };
}

Zustand& zustand_anlegen(const std::vector<std::string>& argumente) {
    // Lives until the process ends: detached threads may still reach it while
    // the process exits, so it is never destroyed.
    return *new Zustand(argumente);
}

void hauptfenster_merken(Zustand& z, Shell& shell) {
    try {
        z.hauptfenster.store(shell.fensterhandle(), std::memory_order_relaxed);
    } catch (...) {
        // Without the handle the program starts all the same; its users pass 0.
    }
    // Built now, from the environment at start-up, not during the first scan.
    (void)SCHUTZREGELN();
}
