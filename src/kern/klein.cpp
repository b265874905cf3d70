#include "kern/klein.hpp"

#include <algorithm>

#include "kern/text.hpp"
#include "klein_tabelle.hpp"

namespace kt = klein_tabelle;

namespace {

constexpr char32_t GROSSES_SIGMA = 0x03A3;
constexpr char32_t SCHLUSS_SIGMA = 0x03C2;

template <std::size_t N> bool in_bereichen(const kt::Bereich (&liste)[N], char32_t c) {
    auto it =
        std::upper_bound(liste, liste + N, c, [](char32_t x, const kt::Bereich& b) { return x < b.erst; });
    return it != liste && c <= (it - 1)->letzt;
}

// ASCII by hand, the rest from the table (the generator checks both agree).
bool ist_cased(char32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return in_bereichen(kt::CASED, c);
}
bool ist_case_ignorable(char32_t c) {
    if (c < 0x80) return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
    return in_bereichen(kt::CASE_IGNORABLE, c);
}

// Final_Sigma: the sigma follows a cased letter and any case-ignorable
// characters, and no case-ignorable characters and then a cased letter
// follow it. A character that is both (modifier letters such as U+02B0) is
// skipped as case-ignorable, the reading of the rule that ICU and the other
// common implementations share. `zurueck` and `vor` yield the neighbouring
// code points one by one, outwards, and false at the end of the text.
template <class Zurueck, class Vor> bool ist_schluss(Zurueck zurueck, Vor vor) {
    auto naechster_cased = [](auto& weiter) {
        char32_t c;
        while (weiter(c))
            if (!ist_case_ignorable(c)) return ist_cased(c);
        return false;
    };
    return naechster_cased(zurueck) && !naechster_cased(vor);
}

// The code point that ends just before `p` in UTF-8, read the way utf8_lesen
// reads forwards: an invalid byte is U+FFFD on its own.
char32_t utf8_davor(std::string_view t, std::size_t& p) {
    for (std::size_t k = 1; k <= 4 && k <= p; ++k) {
        unsigned char b = static_cast<unsigned char>(t[p - k]);
        if ((b & 0xC0) == 0x80) continue;
        std::size_t j = p - k;
        bool g;
        char32_t c = utf8_lesen(t, j, g);
        if (g && j == p) {
            p -= k;
            return c;
        }
        break;
    }
    --p;
    return 0xFFFD;
}

// A sigma at [anfang, ende) of UTF-8 text: the final or the ordinary form.
char32_t sigma_utf8(std::string_view t, std::size_t anfang, std::size_t ende) {
    std::size_t z = anfang, v = ende;
    auto zurueck = [&](char32_t& c) {
        if (z == 0) return false;
        c = utf8_davor(t, z);
        return true;
    };
    auto vor = [&](char32_t& c) {
        if (v >= t.size()) return false;
        bool g;
        c = utf8_lesen(t, v, g);
        return true;
    };
    return ist_schluss(zurueck, vor) ? SCHLUSS_SIGMA : 0x03C3;
}

// The same for UTF-16 units, unpaired surrogates read as U+FFFD.
char32_t utf16_an(std::u16string_view u, std::size_t& i) {
    char32_t c = u[i++];
    if (c < 0xD800 || c > 0xDFFF) return c;
    if (c <= 0xDBFF && i < u.size() && u[i] >= 0xDC00 && u[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (u[i++] - 0xDC00);
    return 0xFFFD;
}
char32_t utf16_davor(std::u16string_view u, std::size_t& p) {
    char32_t c = u[--p];
    if (c < 0xD800 || c > 0xDFFF) return c;
    if (c >= 0xDC00 && p > 0 && u[p - 1] >= 0xD800 && u[p - 1] <= 0xDBFF) {
        --p;
        return 0x10000 + ((u[p] - 0xD800) << 10) + (c - 0xDC00);
    }
    return 0xFFFD;
}
char32_t sigma_utf16(std::u16string_view u, std::size_t anfang, std::size_t ende) {
    std::size_t z = anfang, v = ende;
    auto zurueck = [&](char32_t& c) {
        if (z == 0) return false;
        c = utf16_davor(u, z);
        return true;
    };
    auto vor = [&](char32_t& c) {
        if (v >= u.size()) return false;
        c = utf16_an(u, v);
        return true;
    };
    return ist_schluss(zurueck, vor) ? SCHLUSS_SIGMA : 0x03C3;
}

} // namespace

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
        std::size_t anfang = i;
        char32_t c = utf8_lesen(text, i, g);
        if (c == GROSSES_SIGMA) {
            utf8_schreiben(sigma_utf8(text, anfang, i), ziel);
            continue;
        }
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
    for (std::size_t i = 0; i < n;) {
        char32_t c = units[i];
        if (c < 0x80) {
            ziel.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        std::size_t anfang = i;
        c = utf16_an(units, i);
        if (c == GROSSES_SIGMA) {
            utf8_schreiben(sigma_utf16(units, anfang, i), ziel);
            continue;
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
