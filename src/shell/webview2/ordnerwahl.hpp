#pragma once
// The folder picker: the system's file dialog with FOS_PICKFOLDERS, modal
// over `besitzer`. Answers the chosen folder, or nothing when cancelled or
// when the dialog cannot be had.
#include "win32/win32.hpp"

#include <optional>
#include <string>

std::optional<std::wstring> ordner_waehlen_dialog(HWND besitzer);
