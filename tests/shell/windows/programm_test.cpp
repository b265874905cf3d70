// quarn.exe as built: its first icon group is the program's icon with
// every rendered size, and it is one file that needs nothing but Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "win32/win32.hpp"

namespace {

// The build folder's path as Wine sees it (drive Z: is the Unix root).
std::wstring wine_pfad(const char* unix) {
    std::wstring w = L"Z:";
    for (const char* c = unix; *c; ++c)
        w.push_back(*c == '/' ? L'\\' : static_cast<wchar_t>(*c));
    return w;
}

#pragma pack(push, 2)
struct GruppenEintrag {
    BYTE breite, hoehe, farben, frei;
    WORD ebenen, bits;
    DWORD groesse;
    WORD id;
};
struct Gruppe {
    WORD frei, typ, anzahl;
    GruppenEintrag eintraege[1];
};
#pragma pack(pop)

BOOL CALLBACK erste_nehmen(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ziel) {
    *reinterpret_cast<LPWSTR*>(ziel) = name;
    return FALSE; // the first one is enough
}

TEST(QuarnExe, TheFirstIconGroupIsTheProgramIconInEveryRenderedSize) {
    std::wstring exe = wine_pfad(QUARN_EXE);
    HMODULE m =
        LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m, nullptr) << "cannot open " << QUARN_EXE;
    LPWSTR erste = nullptr;
    EnumResourceNamesW(m, RT_GROUP_ICON, &erste_nehmen, reinterpret_cast<LONG_PTR>(&erste));
    ASSERT_NE(erste, nullptr) << "no icon group at all";
    ASSERT_TRUE(IS_INTRESOURCE(erste));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(erste), 1u);
    HRSRC r = FindResourceW(m, erste, RT_GROUP_ICON);
    ASSERT_NE(r, nullptr);
    auto* g = static_cast<const Gruppe*>(LockResource(LoadResource(m, r)));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->typ, 1);
    std::set<int> groessen;
    for (WORD i = 0; i < g->anzahl; ++i)
        groessen.insert(g->eintraege[i].breite == 0 ? 256 : g->eintraege[i].breite);
    EXPECT_EQ(groessen, (std::set<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
    // And the manifest beside it, for DPI awareness and common controls 6.
    EXPECT_NE(FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr);
    FreeLibrary(m);
}

// Handed to a user alone, the program may import only libraries every
// Windows 10 has: no C++ runtime, no thread library, no WebView2 loader.
TEST(QuarnExe, NeedsNothingButTheLibrariesOfWindows) {
    std::wstring exe = wine_pfad(QUARN_EXE);
    HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m, nullptr) << "cannot open " << QUARN_EXE;
    // Mapped as an image: addresses inside it are offsets from its base,
    // which the loader marks in the handle's low bits.
    auto* basis = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(m) & ~ULONG_PTR{3});
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        basis + reinterpret_cast<const IMAGE_DOS_HEADER*>(basis)->e_lfanew);
    const auto& verzeichnis = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(verzeichnis.VirtualAddress, 0u);
    const std::set<std::string> windows = {"advapi32.dll", "gdi32.dll",   "kernel32.dll", "msvcrt.dll",
                                           "ole32.dll",    "shell32.dll", "shlwapi.dll",  "user32.dll"};
    std::set<std::string> gefunden;
    for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(basis + verzeichnis.VirtualAddress);
         imp->Name; ++imp) {
        std::string name = reinterpret_cast<const char*>(basis + imp->Name);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        gefunden.insert(name);
        // The API sets (WaitOnAddress) are Windows' own since Windows 8.
        EXPECT_TRUE(windows.count(name) || name.rfind("api-ms-win-core-", 0) == 0) << name;
    }
    EXPECT_TRUE(gefunden.count("kernel32.dll"));
    FreeLibrary(m);
}

// quarn.exe started with `kommando` (its arguments), TMP and TEMP set to
// `temp` for it: its exit code.
DWORD starten(const std::wstring& kommando, const std::wstring& temp) {
    wchar_t alt_tmp[MAX_PATH + 1] = {}, alt_temp[MAX_PATH + 1] = {};
    GetEnvironmentVariableW(L"TMP", alt_tmp, MAX_PATH);
    GetEnvironmentVariableW(L"TEMP", alt_temp, MAX_PATH);
    SetEnvironmentVariableW(L"TMP", temp.c_str());
    SetEnvironmentVariableW(L"TEMP", temp.c_str());
    std::wstring zeile = L"\"" + wine_pfad(QUARN_EXE) + L"\" " + kommando;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    DWORD code = 9999;
    if (CreateProcessW(nullptr, zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 60000);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    SetEnvironmentVariableW(L"TMP", alt_tmp);
    SetEnvironmentVariableW(L"TEMP", alt_temp);
    return code;
}

} // namespace

TEST(QuarnExe, TheHelperTakesItsResultPathInAFolderNamedOutsideTheCodePage) {
    // A temp folder as a user's might be named: ü is in the ANSI code page,
    // Ω and 中 are not. The helper must find its result path inside it, so
    // it reads its arguments as UTF-16; through the ANSI argv it would
    // refuse them (exit 2) as lying outside the temp folder.
    wchar_t basis[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH, basis);
    ASSERT_GT(n, 0u);
    const std::wstring temp =
        std::wstring(basis, n) + L"J\u00fcrgen \u03a9\u4e2d-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    const std::wstring stamm = temp + L"\\quarn-mft-1-1";
    // Wine has no NTFS volume: the accepted helper starts its progress file
    // in that folder, then its read fails (exit 1).
    const DWORD code = starten(L"--mft-helfer c \"" + stamm + L".bin\"", temp);
    const bool stand = GetFileAttributesW((stamm + L".stand").c_str()) != INVALID_FILE_ATTRIBUTES;
    // The same path while the temp folder is another: refused.
    const DWORD anderswo = starten(L"--mft-helfer c \"" + stamm + L".bin\"", std::wstring(basis, n));
    DeleteFileW((stamm + L".stand").c_str());
    RemoveDirectoryW(temp.c_str());
    EXPECT_EQ(code, 1u) << "2 means the arguments were refused";
    EXPECT_TRUE(stand) << "the helper wrote no progress file into the folder";
    EXPECT_EQ(anderswo, 2u);
}
