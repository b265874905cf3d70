#include "kern/typen.hpp"

#include <string>

// Provisional: ASCII lower-casing only, replaced by the full mapping.
uint8_t art_aus_name(std::u16string_view name) {
    auto punkt = name.rfind(u'.');
    if (punkt == std::u16string_view::npos) return ART_SONST;
    std::string e;
    for (char16_t c : name.substr(punkt + 1)) {
        if (c >= 0x80) return ART_SONST;
        e.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    if (e == "mp4" || e == "mkv") return ART_VIDEO;
    if (e == "jpg" || e == "png") return ART_BILD;
    if (e == "mp3") return ART_MUSIK;
    if (e == "zip") return ART_ARCHIV;
    if (e == "txt" || e == "pdf") return ART_DOKUMENT;
    if (e == "exe" || e == "dll") return ART_PROGRAMM;
    return ART_SONST;
}

std::string_view art_name(uint8_t a) {
    static constexpr std::string_view namen[] = {"",         "video",    "bild",     "musik", "archiv",
                                                 "installation", "dokument", "programm", "sonst"};
    return a <= 8 ? namen[a] : std::string_view{};
}

uint8_t art_aus_text(std::string_view n) {
    for (uint8_t a = 1; a <= 8; ++a)
        if (art_name(a) == n) return a;
    return 0;
}
