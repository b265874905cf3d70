// The process-wide protection rules on Windows: the rule set from the
// environment, and the canonical form of a scanned root, so that a junction
// or symbolic link above the scanned folder cannot hide what it leads to.
#include "win32/win32.hpp"
// After windows.h: the known folders' declarations.
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "kern/schutz.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/windows.hpp"

namespace {

std::wstring wstring_aus(std::u16string_view u) {
    return std::wstring(u.begin(), u.end());
}

} // namespace

std::optional<std::string> kanonischer_pfad(std::string_view pfad) {
    if (pfad.empty()) return std::nullopt;
    // The full path first: ".." and "." must be resolved before the long form,
    // which passes every name through literally.
    std::wstring eingabe = wstring_aus(text_zu_utf16(pfad));
    DWORD n = GetFullPathNameW(eingabe.c_str(), 0, nullptr, nullptr);
    if (n == 0) return std::nullopt;
    std::vector<wchar_t> voll(n);
    n = GetFullPathNameW(eingabe.c_str(), n, voll.data(), nullptr);
    if (n == 0 || n >= voll.size()) return std::nullopt;
    std::u16string lang = langer_pfad(std::u16string(voll.data(), voll.data() + n), Pfadregeln::windows);

    HANDLE h =
        CreateFileW(breit(lang), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::u16string> ergebnis = endpfad_von(h);
    CloseHandle(h);
    if (!ergebnis) return std::nullopt;
    return utf16_zu_text(*ergebnis);
}

std::optional<std::u16string> endpfad_von(void* handle) {
    std::vector<wchar_t> puffer(512);
    DWORD m = GetFinalPathNameByHandleW(handle, puffer.data(), static_cast<DWORD>(puffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (m >= puffer.size()) {
        puffer.resize(static_cast<std::size_t>(m) + 1);
        m = GetFinalPathNameByHandleW(handle, puffer.data(), static_cast<DWORD>(puffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (m == 0 || m >= puffer.size()) return std::nullopt;
    std::u16string p(puffer.data(), puffer.data() + m);
    if (p.rfind(u"\\\\?\\UNC\\", 0) == 0)
        p = u"\\\\" + p.substr(8);
    else if (p.rfind(u"\\\\?\\", 0) == 0)
        p.erase(0, 4);
    return p;
}

namespace {

// The user's folders as the shell names them: a redirected Documents may lie
// on another drive, far from USERPROFILE.
std::vector<std::string> bekannte_ordner() {
    static const KNOWNFOLDERID* const ORDNER[] = {
        &FOLDERID_Desktop,  &FOLDERID_Documents,  &FOLDERID_Downloads, &FOLDERID_Pictures,
        &FOLDERID_Videos,   &FOLDERID_Music,      &FOLDERID_Favorites, &FOLDERID_Links,
        &FOLDERID_Contacts, &FOLDERID_SavedGames, &FOLDERID_Objects3D,
    };
    std::vector<std::string> z;
    for (const KNOWNFOLDERID* id : ORDNER) {
        PWSTR pfad = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(*id, 0, nullptr, &pfad)) && pfad) {
            const std::u16string p(reinterpret_cast<const char16_t*>(pfad));
            if (ist_gueltiges_utf16(p)) z.push_back(utf16_zu_text(p));
        }
        CoTaskMemFree(pfad);
    }
    return z;
}

std::vector<std::string> formen_von(std::string_view pfad) {
    std::vector<std::string> formen;
    if (std::optional<std::string> k = kanonischer_pfad(pfad)) formen.push_back(std::move(*k));
    return formen;
}

} // namespace

Schutzregeln schutzregeln_der_plattform() {
    Schutzregeln s =
        schutzregeln_windows([](const char* name) { return umgebung(name); }, bekannte_ordner(), formen_von);
    s.wurzelformen = formen_von;
    return s;
}
