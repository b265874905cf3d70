#pragma once
// Where the WebView2 environment comes from. WebView2Loader.dll comes only
// with the SDK, so a stock Windows has none: it is used when it lies beside
// the program (or in System32), and otherwise the installed runtime is found
// the way that loader finds it, through the updater's registry entry of the
// Evergreen runtime, and its own library is asked for the environment.
#include "win32/win32.hpp"

#include <optional>

#include "shell/webview2/webview2_com.hpp"

struct Wv2Quelle {
    wv2::EnvironmentErzeugen lader = nullptr; // WebView2Loader.dll's
    wv2::LaufzeitErzeugen laufzeit = nullptr; // else the runtime's own
    // Starts creating the environment with its data in `daten_ordner`;
    // `fertig` gets it, later, from the message loop.
    HRESULT erzeugen(LPCWSTR daten_ordner, wv2::EnvironmentCompletedHandler* fertig) const;
};

// The loader, else the installed runtime. Nothing, with the start failure
// reported, when neither is there.
std::optional<Wv2Quelle> webview2_finden();
