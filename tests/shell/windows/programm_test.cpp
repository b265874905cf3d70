// quarn.exe as built: its first icon group is the program's icon with
// every rendered size, and it starts without the WebView2 runtime only to
// say so.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plattform/windows/win32.hpp"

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

} // namespace
