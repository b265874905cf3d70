// The helper's result file, its progress text and the pipe's framing on
// arbitrary bytes: a decoded table keeps every name inside its pool and
// encodes back to the same length; progress read from the text reads back
// the same from its own writing; the pipe reader takes the bytes in two
// pieces like in one.
#include <cstdint>
#include <string_view>
#include <vector>

#include "mft/helfer.hpp"
#include "mft/treiber.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n) {
    Bytes b(daten, n);
    if (auto t = helferdatei_lesen(b)) {
        for (const MftEintrag& e : t->eintraege)
            if (e.namensraum != KEIN_NAME && uint64_t(e.name_start) + e.name_laenge > t->namen.size())
                __builtin_trap();
        if (helferdatei_schreiben(*t).size() != n) __builtin_trap();
    }
    if (auto stand = stand_auswerten(std::string_view(reinterpret_cast<const char*>(daten), n)))
        if (stand_auswerten(stand_text(stand->first, stand->second)) != stand) __builtin_trap();
    Rohrleser ganz, geteilt;
    const bool a = ganz.nehmen(b);
    const std::size_t mitte = n / 2;
    const bool c = geteilt.nehmen(b.first(mitte)) && geteilt.nehmen(b.subspan(mitte));
    if (a != c || ganz.fertig != geteilt.fertig || ganz.ergebnis != geteilt.ergebnis) __builtin_trap();
    (void)bootsektor_auswerten(b);
    return 0;
}
