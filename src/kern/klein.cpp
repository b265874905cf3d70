#include "kern/klein.hpp"

#include "kern/text.hpp"
#include "klein_tabelle.hpp"

namespace kt = klein_tabelle;

std::size_t klein_zeichen(char32_t c, char32_t aus[3]) {
    if (c < 0x80) {
        aus[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        return 1;
    }
    if (c >= kt::GRENZE) {
        aus[0] = c;
        return 1;
    }
    uint16_t d =
        kt::STUFE2[(static_cast<std::size_t>(kt::STUFE1[c >> kt::SHIFT]) << kt::SHIFT) | (c & kt::MASKE)];
    if (d == kt::MEHRFACH_WERT) {
        // Only a handful of entries (U+0130 in Unicode 15): a linear search.
        for (const auto& m : kt::MEHRFACH)
            if (m.zeichen == c) {
                for (std::size_t k = 0; k < m.anzahl; ++k)
                    aus[k] = m.aus[k];
                return m.anzahl;
            }
    }
    // The delta wraps within the code point's plane: no mapping leaves it.
    aus[0] = (c & ~char32_t{0xFFFF}) | ((c + d) & 0xFFFF);
    return 1;
}

void klein_anhaengen(std::string_view text, std::string& ziel) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ziel.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
            ++i;
            continue;
        }
        bool g;
        char32_t c = utf8_lesen(text, i, g);
        char32_t aus[3];
        std::size_t m = klein_zeichen(c, aus);
        for (std::size_t k = 0; k < m; ++k)
            utf8_schreiben(aus[k], ziel);
    }
}

std::string klein(std::string_view text) {
    std::string z;
    z.reserve(text.size());
    klein_anhaengen(text, z);
    return z;
}

void klein_utf16_anhaengen(std::u16string_view units, std::string& ziel) {
    const std::size_t n = units.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            ziel.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        }
        char32_t aus[3];
        std::size_t m = klein_zeichen(c, aus);
        for (std::size_t k = 0; k < m; ++k)
            utf8_schreiben(aus[k], ziel);
    }
}

std::string klein_utf16(std::u16string_view units) {
    std::string z;
    z.reserve(units.size());
    klein_utf16_anhaengen(units, z);
    return z;
}

const char* klein_unicode_version() {
    return kt::UNICODE_VERSION;
}
