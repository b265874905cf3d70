#pragma once
// The removal: check again, filter duplicates, move to the recycle bin on a
// thread of its own, and correct the stored tree for what left.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "anwendung/zustand.hpp"
#include "kern/ergebnis.hpp"
#include "kern/loeschen.hpp"

// What the removal asks the system; the platform's by default, replaceable so
// that a test can fake the recycle bin, hold a move half-way or fail it.
struct Loeschwerkzeug {
    Papierkorbpruefer* pruefer = nullptr;
    std::function<PapierkorbErgebnis(const std::vector<std::u16string>& pfade, std::uintptr_t fenster)>
        verschieben;
    std::function<std::optional<Dateistand>(std::u16string_view pfad)> stand;
};

Loeschwerkzeug loeschwerkzeug_der_plattform();

// Runs `verschieben` on one new thread and waits for it; a thread that cannot
// start or whose move fails gives the failure's text.
Ergebnis<PapierkorbErgebnis> com_thread_verschieben(const Loeschwerkzeug& w,
                                                    const std::vector<std::u16string>& pfade,
                                                    std::uintptr_t fenster);

// The body of `loeschen`: the result, or "baum", "kein_baum",
// "keine_duplikate" or the failure text of the move's thread. Holds the
// process's removal lock throughout.
Ergebnis<LoeschErgebnis> loeschen_ausfuehren(Zustand& z, const std::vector<uint32_t>& ids, bool duplikate,
                                             const Loeschwerkzeug& w);
