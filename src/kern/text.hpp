#pragma once
// Text is UTF-8, file-system names are UTF-16. Converting to UTF-16 never
// fails; converting back replaces unpaired surrogates with U+FFFD.
// Linux file names are bytes: `bytes_zu_utf16` keeps every byte of an invalid
// UTF-8 sequence as the lone surrogate U+DC80+byte, and `utf16_zu_bytes`
// restores it, so names that are not UTF-8 still reach the file system exactly.
#include <cstdint>
#include <string>
#include <string_view>

std::u16string text_zu_utf16(std::string_view text);
void text_zu_utf16_anhaengen(std::string_view text, std::u16string& ziel);
std::string utf16_zu_text(std::u16string_view units);
void utf16_zu_text_anhaengen(std::u16string_view units, std::string& ziel);

std::u16string bytes_zu_utf16(std::string_view bytes);
// Appends to a buffer of units; returns the number of units appended.
template <class Puffer> std::size_t bytes_zu_utf16_anhaengen(std::string_view bytes, Puffer& ziel);
std::string utf16_zu_bytes(std::u16string_view units);
void utf16_zu_bytes_anhaengen(std::u16string_view units, std::string& ziel);

// Whether a text is valid UTF-8 (the environment counts only valid values).
bool ist_utf8(std::string_view text);
// Whether UTF-16 units hold no unpaired surrogate.
bool ist_gueltiges_utf16(std::u16string_view units);

// Unicode White_Space.
bool ist_leerraum(char32_t c);
// Trims White_Space at both ends of a UTF-8 text.
std::string_view leerraum_trimmen(std::string_view text);

// The octal escapes the kernel writes in /proc files (\040 for a blank,
// \134 for a backslash): each backslash followed by three octal digits
// becomes the byte they name; anything else stays as it is.
std::string oktal_entschluesseln(std::string_view text);

// Decodes one code point of valid-or-not UTF-8 at `i`; on an invalid
// sequence returns U+FFFD for one byte. Advances `i`.
char32_t utf8_lesen(std::string_view text, std::size_t& i, bool& gueltig);
void utf8_schreiben(char32_t c, std::string& ziel);

template <class Puffer> std::size_t bytes_zu_utf16_anhaengen(std::string_view bytes, Puffer& ziel) {
    std::size_t vorher = ziel.size();
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Most names are ASCII: a run of it is widened into room made at once.
        std::size_t ende = i;
        while (ende < n && static_cast<unsigned char>(bytes[ende]) < 0x80)
            ++ende;
        if (ende > i) {
            std::size_t alt = ziel.size();
            ziel.resize(alt + (ende - i));
            auto* z = ziel.data() + alt;
            for (std::size_t k = i; k < ende; ++k)
                *z++ = static_cast<char16_t>(bytes[k]);
            i = ende;
            if (i == n) break;
        }
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        std::size_t j = i;
        bool gueltig = false;
        char32_t c = utf8_lesen(bytes, j, gueltig);
        if (!gueltig) {
            ziel.push_back(static_cast<char16_t>(0xDC00 + b));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            ziel.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            ziel.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            ziel.push_back(static_cast<char16_t>(c));
        }
        i = j;
    }
    return ziel.size() - vorher;
}
