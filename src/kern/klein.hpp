#pragma once
// Lower-casing by the Unicode default full lower-case mapping, never by
// locale. One character may become several (U+0130 becomes i and U+0307).
// The text functions apply the mapping's one context, Final_Sigma: a capital
// sigma that ends a word becomes the final form U+03C2.
#include <cstddef>
#include <string>
#include <string_view>

// Writes the context-free lower-case mapping of one code point into `aus`
// (room for 3; a lone capital sigma gives U+03C3); returns the number of
// code points written (1 for most).
std::size_t klein_zeichen(char32_t c, char32_t aus[3]);

// Lower-cases UTF-8 text; invalid bytes become U+FFFD.
std::string klein(std::string_view text);
void klein_anhaengen(std::string_view text, std::string& ziel);
// Lower-cases UTF-16 units into UTF-8 text (unpaired surrogates become U+FFFD).
std::string klein_utf16(std::u16string_view units);
void klein_utf16_anhaengen(std::u16string_view units, std::string& ziel);

// The Unicode version the table was generated from ("15.0.0").
const char* klein_unicode_version();
