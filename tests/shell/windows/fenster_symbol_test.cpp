// The plugin `fenster-symbol` on a plain Win32 window under Wine. This test
// program carries the program's icon resource itself, so the icons come
// from its own file as they would from quarn.exe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/webview2/fenster_symbol.hpp"

namespace {

// Under Wine there is no display: the tests' prefix selects Wine's null
// graphics driver (cmake/wine-start.sh), which still gives windows and their
// messages.
HWND fenster_anlegen() {
    static bool registriert = false;
    if (!registriert) {
        WNDCLASSW k{};
        k.lpfnWndProc = DefWindowProcW;
        k.hInstance = GetModuleHandleW(nullptr);
        k.lpszClassName = L"QuarnSymbolTest";
        registriert = RegisterClassW(&k) != 0;
    }
    return CreateWindowExW(0, L"QuarnSymbolTest", L"t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

HICON symbol(HWND h, WPARAM art) {
    return reinterpret_cast<HICON>(SendMessageW(h, WM_GETICON, art, 0));
}

int breite(HICON i) {
    ICONINFO info{};
    if (!GetIconInfo(i, &info)) return -1;
    BITMAP b{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof b, &b);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return b.bmWidth;
}

TEST(FensterSymbol, SetsBothIconsAtTheWindowsDpiSizesAndKeepsThem) {
    HWND h = fenster_anlegen();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(symbol(h, ICON_BIG), nullptr);
    fenster_symbol_setzen(h);
    HICON gross = symbol(h, ICON_BIG), klein = symbol(h, ICON_SMALL);
    ASSERT_NE(gross, nullptr);
    ASSERT_NE(klein, nullptr);
    EXPECT_EQ(behaltene_symbole(), (std::vector<HICON>{gross, klein}));
    Symbolgroessen g = symbol_groessen(GetDpiForWindow(h));
    EXPECT_EQ(breite(gross), g.gross);
    EXPECT_EQ(breite(klein), g.klein);

    // A second call (a DPI change) sets a new pair and destroys the old one.
    fenster_symbol_setzen(h);
    HICON gross2 = symbol(h, ICON_BIG), klein2 = symbol(h, ICON_SMALL);
    EXPECT_EQ(behaltene_symbole(), (std::vector<HICON>{gross2, klein2}));
    EXPECT_NE(gross2, gross);
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(gross, &info)) << "the replaced big icon was not destroyed";
    EXPECT_FALSE(GetIconInfo(klein, &info)) << "the replaced small icon was not destroyed";
    DestroyWindow(h);
}

TEST(FensterSymbol, NoWindowChangesNothing) {
    auto vorher = behaltene_symbole();
    fenster_symbol_setzen(nullptr);
    EXPECT_EQ(behaltene_symbole(), vorher);
}

TEST(FensterSymbol, SizesFollowTheDpiAndAreAtLeast16) {
    EXPECT_EQ(symbol_groessen(0).gross, symbol_groessen(96).gross) << "an unknown DPI counts as 96";
    EXPECT_EQ(symbol_groessen(0).klein, symbol_groessen(96).klein);
    for (UINT dpi : {48u, 96u, 120u, 144u, 192u}) {
        Symbolgroessen g = symbol_groessen(dpi);
        EXPECT_EQ(g.gross, std::max(16, GetSystemMetricsForDpi(SM_CXICON, dpi))) << dpi;
        EXPECT_EQ(g.klein, std::max(16, GetSystemMetricsForDpi(SM_CXSMICON, dpi))) << dpi;
    }
    EXPECT_GE(symbol_groessen(48).klein, 16);
}

} // namespace
