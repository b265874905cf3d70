// The run decoder and the whole raw method over an image made of the input:
// whatever record 0 and its runs claim, every read stays inside the image
// and the table stays consistent.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mft/laeufe.hpp"

namespace {
struct Bild : Volumenquelle {
    std::vector<uint8_t> b;
    int64_t lesen(uint64_t offset, uint8_t* ziel, std::size_t n, std::string&) override {
        if (offset >= b.size()) return 0;
        const std::size_t k = std::min<std::size_t>(n, b.size() - offset);
        std::memcpy(ziel, b.data() + offset, k);
        return static_cast<int64_t>(k);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t n) {
    Laufliste l = laufliste_dekodieren(Bytes(daten, n));
    (void)l;
    std::vector<uint64_t> nummern;
    attributliste_auswerten(Bytes(daten, n), nummern);

    if (n < 2) return 0;
    Bild bild;
    bild.b.assign(daten + 1, daten + n);
    bild.b.resize(std::max<std::size_t>(bild.b.size(), 8192));
    Volumendaten v;
    v.sektor = 512;
    v.cluster = 512;
    v.satz = 1024;
    v.mft_lcn = daten[0] % 8;
    // Record 0 gets a valid header, so the runs behind it are what varies.
    uint8_t* s0 = bild.b.data() + v.mft_lcn * 512;
    std::memcpy(s0, "FILE", 4);
    s0[4] = 48, s0[5] = 0, s0[6] = 1, s0[7] = 0;
    v.volumen_bytes = bild.b.size();
    Fortschritt f;
    auto t = mft_laufwerk(bild, v, f);
    if (t) {
        if (t->eintraege.size() * 1024 > bild.b.size()) __builtin_trap();
        for (const MftEintrag& e : t->eintraege)
            if (e.namensraum != KEIN_NAME && uint64_t(e.name_start) + e.name_laenge > t->namen.size())
                __builtin_trap();
    }
    return 0;
}
