#include "shell/webview2/startfehler.hpp"

#include <cstdio>

#include "kern/text.hpp"

namespace {

// " (0xHRESULT)", nothing for S_OK.
std::string code_text(HRESULT hr) {
    if (hr == S_OK) return {};
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(" (") + code + ")";
}

void melden(const std::string& t) {
    std::fprintf(stderr, "%s\n", t.c_str());
    std::fflush(stderr);
    HANDLE fehler = GetStdHandle(STD_ERROR_HANDLE);
    if (fehler == nullptr || fehler == INVALID_HANDLE_VALUE) {
        std::u16string u = text_zu_utf16(t);
        MessageBoxW(nullptr, breit(u), L"Quarn", MB_OK | MB_ICONERROR);
    }
}

} // namespace

std::string startfehler_text(const std::string& grund, HRESULT hr) {
    return "Quarn startet nicht: " + grund + code_text(hr);
}

void startfehler_melden(const std::string& grund, HRESULT hr) {
    melden(startfehler_text(grund, hr));
}

void laufzeit_fehlt_melden(HRESULT hr) {
    melden(startfehler_text("die WebView2-Laufzeit fehlt", hr) +
           ". Bitte die WebView2-Laufzeit von Microsoft installieren.\n"
           "Quarn cannot start: the WebView2 runtime is missing" +
           code_text(hr) + ". Please install Microsoft's WebView2 runtime.");
}
