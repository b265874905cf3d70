#include "shell/webview2/startfehler.hpp"

#include <cstdio>

#include "kern/text.hpp"

std::string startfehler_text(const std::string& grund, HRESULT hr) {
    std::string t = "Quarn startet nicht: " + grund;
    if (hr != S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        t += std::string(" (") + code + ")";
    }
    return t;
}

void startfehler_melden(const std::string& grund, HRESULT hr) {
    std::string t = startfehler_text(grund, hr);
    std::fprintf(stderr, "%s\n", t.c_str());
    std::fflush(stderr);
    HANDLE fehler = GetStdHandle(STD_ERROR_HANDLE);
    if (fehler == nullptr || fehler == INVALID_HANDLE_VALUE) {
        std::u16string u = text_zu_utf16(t);
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(u.c_str()), L"Quarn", MB_OK | MB_ICONERROR);
    }
}

wv2::EnvironmentErzeugen webview2_lader_laden() {
    // Only the program's folder and System32: a loader planted in the
    // current folder must never run.
    HMODULE lader = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                   LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!lader) {
        startfehler_melden("die WebView2-Laufzeit fehlt (WebView2Loader.dll nicht gefunden)",
                           HRESULT_FROM_WIN32(GetLastError()));
        return nullptr;
    }
    auto erzeugen = reinterpret_cast<wv2::EnvironmentErzeugen>(
        reinterpret_cast<void*>(GetProcAddress(lader, wv2::ERZEUGEN_NAME)));
    if (!erzeugen) {
        startfehler_melden("WebView2Loader.dll hat keine Funktion CreateCoreWebView2EnvironmentWithOptions",
                           HRESULT_FROM_WIN32(GetLastError()));
        return nullptr;
    }
    return erzeugen;
}
