#pragma once
// The kind of a file, from its name alone.
#include <cstdint>
#include <string_view>

enum Art : uint8_t {
    ART_ORDNER = 0,
    ART_VIDEO = 1,
    ART_BILD = 2,
    ART_MUSIK = 3,
    ART_ARCHIV = 4,
    ART_INSTALLATION = 5,
    ART_DOKUMENT = 6,
    ART_PROGRAMM = 7,
    ART_SONST = 8,
};

// The kind of a file from its UTF-16 name: 1..8, never 0.
uint8_t art_aus_name(std::u16string_view name);
// The same decision step by step (decode, lower-case all, compare texts);
// the tests and the benchmark hold the fast form against it.
uint8_t art_aus_name_schrittweise(std::u16string_view name);
// "video" … "sonst"; the empty text for 0 and any other value.
std::string_view art_name(uint8_t art);
// 1..8 for a kind name, 0 for anything else.
uint8_t art_aus_text(std::string_view name);
