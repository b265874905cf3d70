// The process-wide protection rules on Windows: the rule set from the
// environment, and the canonical form of a scanned root, so that a junction
// or symbolic link above the scanned folder cannot hide what it leads to.
#include "plattform/windows/win32.hpp"

#include <vector>

#include "kern/schutz.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

std::wstring breit(std::u16string_view u) {
    return std::wstring(u.begin(), u.end());
}

} // namespace

std::optional<std::string> kanonischer_pfad(std::string_view pfad) {
    if (pfad.empty()) return std::nullopt;
    // The full path first: ".." and "." must be resolved before the long form,
    // which passes every name through literally.
    std::wstring eingabe = breit(text_zu_utf16(pfad));
    DWORD n = GetFullPathNameW(eingabe.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::nullopt;
    std::vector<wchar_t> voll(n);
    n = GetFullPathNameW(eingabe.c_str(), n, voll.data(), nullptr);
    if (n == 0 || n >= voll.size()) return std::nullopt;
    std::u16string lang = langer_pfad(std::u16string(voll.data(), voll.data() + n), Pfadregeln::windows);

    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(lang.c_str()), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<wchar_t> puffer(512);
    DWORD m = GetFinalPathNameByHandleW(h, puffer.data(), static_cast<DWORD>(puffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (m >= puffer.size()) {
        puffer.resize(static_cast<std::size_t>(m) + 1);
        m = GetFinalPathNameByHandleW(h, puffer.data(), static_cast<DWORD>(puffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (m == 0 || m >= puffer.size()) return std::nullopt;

    std::u16string ergebnis(puffer.data(), puffer.data() + m);
    if (ergebnis.rfind(u"\\\\?\\UNC\\", 0) == 0)
        ergebnis = u"\\\\" + ergebnis.substr(8);
    else if (ergebnis.rfind(u"\\\\?\\", 0) == 0)
        ergebnis.erase(0, 4);
    return utf16_zu_text(ergebnis);
}

Schutzregeln schutzregeln_der_plattform() {
    Schutzregeln s = schutzregeln_windows([](const char* name) { return umgebung(name); });
    s.wurzelformen = [](std::string_view wurzel) {
        std::vector<std::string> formen;
        if (std::optional<std::string> k = kanonischer_pfad(wurzel)) formen.push_back(std::move(*k));
        return formen;
    };
    return s;
}
