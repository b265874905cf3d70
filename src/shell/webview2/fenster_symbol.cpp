#include "shell/webview2/fenster_symbol.hpp"

#include <shlobj.h>

#include <mutex>
#include <string>

namespace {

struct Behalten {
    std::mutex m;
    std::vector<HICON> symbole;
};

// Never destroyed: the process ends with its icons.
Behalten& behalten() {
    static Behalten* b = new Behalten;
    return *b;
}

std::wstring programmpfad() {
    std::wstring pfad(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, pfad.data(), static_cast<DWORD>(pfad.size()));
        if (n == 0) return {};
        if (n < pfad.size()) {
            pfad.resize(n);
            return pfad;
        }
        if (pfad.size() >= 32768) return {};
        pfad.resize(pfad.size() * 2);
    }
}

} // namespace

Symbolgroessen symbol_groessen(UINT dpi) {
    if (dpi == 0) dpi = 96;
    int gross = GetSystemMetricsForDpi(SM_CXICON, dpi);
    int klein = GetSystemMetricsForDpi(SM_CXSMICON, dpi);
    return {gross < 16 ? 16 : gross, klein < 16 ? 16 : klein};
}

void fenster_symbol_setzen(HWND fenster) {
    if (!fenster) return;
    std::wstring pfad = programmpfad();
    if (pfad.empty()) return;
    Symbolgroessen g = symbol_groessen(GetDpiForWindow(fenster));
    HICON gross = nullptr, klein = nullptr;
    UINT groessen = static_cast<UINT>(g.gross & 0xFFFF) | (static_cast<UINT>(g.klein & 0xFFFF) << 16);
    HRESULT hr = SHDefExtractIconW(pfad.c_str(), 0, 0, &gross, &klein, groessen);
    if (hr != S_OK || !gross || !klein) {
        if (gross) DestroyIcon(gross);
        if (klein) DestroyIcon(klein);
        return;
    }
    // The new icons go to the window before the old ones are destroyed; the
    // icons the window had from its class are never ours to destroy.
    SendMessageW(fenster, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gross));
    SendMessageW(fenster, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(klein));
    Behalten& b = behalten();
    std::lock_guard<std::mutex> l(b.m);
    for (HICON alt : b.symbole)
        DestroyIcon(alt);
    b.symbole = {gross, klein};
}

void symbol_bei_fenster_bereit(HWND fenster) {
    fenster_symbol_setzen(fenster);
}

void symbol_bei_dpi_wechsel(HWND fenster) {
    fenster_symbol_setzen(fenster);
}

std::vector<HICON> behaltene_symbole() {
    Behalten& b = behalten();
    std::lock_guard<std::mutex> l(b.m);
    return b.symbole;
}
