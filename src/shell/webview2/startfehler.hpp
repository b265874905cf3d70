#pragma once
// A start that fails: the reason on the standard error stream as
// "Quarn startet nicht: REASON (0xHRESULT)", and, for a start without a
// console (a double click), in a message box as well.
#include "plattform/windows/win32.hpp"

#include <string>

#include "shell/webview2/webview2_com.hpp"

void startfehler_melden(const std::string& grund, HRESULT hr);

// The text written for `grund` and `hr` (without the line end).
std::string startfehler_text(const std::string& grund, HRESULT hr);

// The WebView2 loader, loaded at run time from the program's own folder or
// the system folder (never the current folder), and its creation function.
// Nothing, with the start failure reported, when there is none.
wv2::EnvironmentErzeugen webview2_lader_laden();
