#pragma once
// <windows.h> the one way every Windows part takes it (the platform layer,
// the WebView2 shell and their tests): wide calls, no rarely used parts, no
// min/max macros over the standard library's.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

// UTF-16 text as the wide calls take it (wchar_t is 16 bits on Windows);
// valid while the text is, so a temporary serves the call it is made for.
inline const wchar_t* breit(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}
inline const wchar_t* breit(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}
