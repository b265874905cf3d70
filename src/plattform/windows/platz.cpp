// Space of the drive holding a path, on Windows.
#include "win32/win32.hpp"

#include "kern/text.hpp"
#include "plattform/plattform.hpp"

LaufwerkPlatz laufwerk_platz(std::string_view pfad) {
    // The plain path, NUL-terminated; no long-path form for this call.
    std::u16string p = text_zu_utf16(pfad);
    ULARGE_INTEGER gesamt{}, frei{};
    if (!GetDiskFreeSpaceExW(breit(p), nullptr, &gesamt, &frei)) return {};
    return {gesamt.QuadPart, frei.QuadPart};
}
