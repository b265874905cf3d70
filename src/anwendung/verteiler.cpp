// Stand-in for the command set until the application's own dispatcher
// arrives: it answers `vorgaben` from --theme and --lang and refuses every
// other name, so the shell can be run and tested end to end.
#include <atomic>
#include <cstdint>

#include "anwendung/anwendung.hpp"
#include "kern/json.hpp"

struct Zustand {
    std::vector<std::string> argumente;
    std::atomic<std::uintptr_t> hauptfenster{0};
};

Zustand& zustand_anlegen(const std::vector<std::string>& argumente) {
    static Zustand* z = new Zustand{argumente, {}};
    return *z;
}

void hauptfenster_merken(Zustand& z, Shell& shell) { z.hauptfenster.store(shell.fensterhandle()); }

bool befehl_verteilen(Zustand& z, Shell&, std::string_view name, std::string_view,
                      std::unique_ptr<Antworter> antwort) {
    if (name != "vorgaben") return false;
    std::string theme, lang;
    for (std::size_t i = 1; i + 1 < z.argumente.size(); ++i) {
        if (z.argumente[i] == "--theme") theme = z.argumente[i + 1];
        if (z.argumente[i] == "--lang") lang = z.argumente[i + 1];
    }
    JsonText t;
    t.objekt_auf().schluessel("theme");
    theme.empty() ? t.null() : t.text(theme);
    t.schluessel("lang");
    lang.empty() ? t.null() : t.text(lang);
    t.schluessel("admin").wahrheit(false).objekt_zu();
    antwort->erfolg(t.nehmen());
    return true;
}
