#pragma once
// A start that fails: the reason on the standard error stream as
// "Quarn startet nicht: REASON (0xHRESULT)", and, for a start without a
// console (a double click), in a message box as well.
#include "win32/win32.hpp"

#include <string>

void startfehler_melden(const std::string& grund, HRESULT hr);

// The text written for `grund` and `hr` (without the line end).
std::string startfehler_text(const std::string& grund, HRESULT hr);

// A machine without the WebView2 runtime: what to install, in German and in
// English, for whoever reads it.
void laufzeit_fehlt_melden(HRESULT hr);
