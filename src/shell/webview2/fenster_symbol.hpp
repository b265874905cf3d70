#pragma once
// The plugin `fenster-symbol`: the window's big and small icons from the
// program file's own first icon resource, at the sizes the system metrics
// give for the window's DPI; again whenever the window's DPI changes.
#include "win32/win32.hpp"

#include <vector>

// Sets both icons of `fenster`; any failure leaves the window as it was.
void fenster_symbol_setzen(HWND fenster);

// The plugin's hooks: once when the window is ready, and on a DPI change.
void symbol_bei_fenster_bereit(HWND fenster);
void symbol_bei_dpi_wechsel(HWND fenster);

// The icon sizes for `dpi` (0 counts as 96): big, then small, each at least 16.
struct Symbolgroessen {
    int gross, klein;
};
Symbolgroessen symbol_groessen(UINT dpi);

// The handles kept from the last successful call (big, then small).
std::vector<HICON> behaltene_symbole();
