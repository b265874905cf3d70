// Record parsing on arbitrary bytes: the update sequence, and the attribute
// walk both after it and on bytes the caller claims are already repaired.
#include <cstdint>
#include <vector>

#include "mft/laeufe.hpp"
#include "mft/satz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n) {
    std::vector<uint8_t> satz(daten, daten + n);
    MftTabelle t = mft_tabelle_neu(64);
    const uint32_t nummer = n ? daten[0] % 64 : 0;
    satz_auswerten(t, nummer, satz, satz.size());
    if (fixup_anwenden(satz, satz.size())) satz_auswerten(t, nummer, satz, satz.size());
    for (const MftEintrag& e : t.eintraege)
        if (e.namensraum != KEIN_NAME && uint64_t(e.name_start) + e.name_laenge > t.namen.size())
            __builtin_trap();
    std::vector<Laufgruppe> gruppen;
    std::vector<uint64_t> nummern;
    MftKopf kopf;
    laeufe_lesen(satz, satz.size(), gruppen, nummern, &kopf);
    return 0;
}
