#include "kern/klein.hpp"

#include "kern/text.hpp"

// Provisional: ASCII only; the generated table replaces it.
std::size_t klein_zeichen(char32_t c, char32_t aus[3]) {
    aus[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return 1;
}

void klein_anhaengen(std::string_view text, std::string& ziel) {
    std::size_t i = 0;
    while (i < text.size()) {
        bool g;
        char32_t c = utf8_lesen(text, i, g);
        char32_t aus[3];
        std::size_t n = klein_zeichen(c, aus);
        for (std::size_t k = 0; k < n; ++k) utf8_schreiben(aus[k], ziel);
    }
}

std::string klein(std::string_view text) {
    std::string z;
    z.reserve(text.size());
    klein_anhaengen(text, z);
    return z;
}

std::string klein_utf16(std::u16string_view units) { return klein(utf16_zu_text(units)); }
