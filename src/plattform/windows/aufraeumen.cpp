// The clean-up places on Windows: the temp and Downloads folders, the
// system files found by a directory search, the recycle bin's numbers.
#include "win32/win32.hpp"
// After windows.h: the shell's and the known folders' declarations.
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include "kern/aufraeumen.hpp"
#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

using TempPfadHolen = DWORD(WINAPI*)(DWORD, LPWSTR);

// GetTempPath2W where the system has it (it gives SYSTEM its own folder),
// else GetTempPathW.
TempPfadHolen temp_pfad_funktion() {
    HMODULE k = GetModuleHandleW(L"kernel32.dll");
    FARPROC f = k ? GetProcAddress(k, "GetTempPath2W") : nullptr;
    if (f) return reinterpret_cast<TempPfadHolen>(reinterpret_cast<void*>(f));
    return &GetTempPathW;
}

std::u16string als_utf16(const wchar_t* w) {
    return std::u16string(reinterpret_cast<const char16_t*>(w));
}

std::string unter_systemlaufwerk(const char* name) {
    return systemlaufwerk_aus(umgebung("SystemDrive")) + "\\" + name;
}

} // namespace

std::string temp_ordner() {
    TempPfadHolen holen = temp_pfad_funktion();
    std::u16string puffer(MAX_PATH + 1, u'\0');
    for (int versuch = 0; versuch < 4; ++versuch) {
        DWORD n = holen(static_cast<DWORD>(puffer.size()), reinterpret_cast<wchar_t*>(puffer.data()));
        if (n == 0) return ziel_normalisieren("");
        if (n < puffer.size()) {
            puffer.resize(n);
            break;
        }
        puffer.assign(n + 1, u'\0'); // too small: n is the size needed
    }
    return ziel_normalisieren(utf16_zu_text(puffer));
}

std::optional<std::string> downloads_ordner() {
    PWSTR pfad = nullptr;
    HRESULT hr = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &pfad);
    std::optional<std::string> aus;
    if (SUCCEEDED(hr) && pfad) {
        std::u16string p = als_utf16(pfad);
        if (ist_gueltiges_utf16(p)) aus = utf16_zu_text(p);
    }
    CoTaskMemFree(pfad);
    return aus;
}

std::optional<uint64_t> dateigroesse_finden(const std::string& pfad) {
    // A directory search reads the size from the folder's entry, so it also
    // works for files nobody can open, such as the page file.
    std::u16string p = text_zu_utf16(pfad);
    WIN32_FIND_DATAW d{};
    HANDLE h = FindFirstFileW(breit(p), &d);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
    FindClose(h);
    return (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

std::optional<PapierkorbStand> papierkorb_stand() {
    // The 64-bit layout: the two counts aligned to 8 bytes after cbSize.
    static_assert(sizeof(SHQUERYRBINFO) == 24, "SHQUERYRBINFO as the shell expects it");
    SHQUERYRBINFO info{};
    info.cbSize = 24;
    if (FAILED(SHQueryRecycleBinW(nullptr, &info))) return std::nullopt;
    return papierkorb_klemmen(info.i64Size, info.i64NumItems);
}

uint64_t ruhezustand_groesse() {
    return dateigroesse_finden(unter_systemlaufwerk("hiberfil.sys")).value_or(0);
}

uint64_t auslagerung_groesse() {
    return dateigroesse_finden(unter_systemlaufwerk("pagefile.sys")).value_or(0) +
           dateigroesse_finden(unter_systemlaufwerk("swapfile.sys")).value_or(0);
}

bool windows_old_da() {
    std::u16string p = text_zu_utf16(unter_systemlaufwerk("Windows.old"));
    WIN32_FILE_ATTRIBUTE_DATA d{};
    return GetFileAttributesExW(breit(p), GetFileExInfoStandard, &d) != 0;
}

std::string systemlaufwerk() {
    return systemlaufwerk_aus(umgebung("SystemDrive"));
}

PapierkorbErgebnis temp_verschieben(const Verschiebeauftrag& auftrag, uint64_t, std::uintptr_t fenster) {
    // Windows refuses to move what a program holds open: such an entry stays.
    return papierkorb_verschieben(auftrag, fenster);
}

Templage temp_lage(const std::string& ordner) {
    Templage l;
    const std::u16string p = text_zu_utf16(ordner);
    // The root of a volume, by its letter or mounted in a folder.
    wchar_t volumen[MAX_PATH + 1] = {};
    const std::u16string mit_null = p + u'\0';
    if (GetVolumePathNameW(breit(mit_null), volumen, MAX_PATH + 1)) {
        std::u16string v(reinterpret_cast<const char16_t*>(volumen));
        while (!v.empty() && v.back() == u'\\')
            v.pop_back();
        std::u16string o = p;
        while (!o.empty() && o.back() == u'\\')
            o.pop_back();
        l.einhaengewurzel = CompareStringOrdinal(breit(v), -1, breit(o), -1, TRUE) == CSTR_EQUAL;
    }
    const std::optional<std::string> profil = umgebung("USERPROFILE");
    const auto t = ordner_kennung(ordner);
    l.heim = profil && t && ordner_kennung(*profil) == t;
    return l;
}
