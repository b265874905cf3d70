// The process's own rights and command line.
#include "win32/win32.hpp"
// after windows.h, which they need
#include <shellapi.h>
#include <shlobj.h>

#include "kern/text.hpp"
#include "plattform/plattform.hpp"

bool ist_admin() {
    return IsUserAnAdmin() != FALSE;
}

std::vector<std::string> prozess_argumente() {
    std::vector<std::string> a;
    int n = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!argv) return a;
    for (int i = 0; i < n; ++i)
        a.push_back(utf16_zu_text(reinterpret_cast<const char16_t*>(argv[i])));
    LocalFree(argv);
    return a;
}

std::vector<std::string> programm_argumente(int, char**) {
    return prozess_argumente();
}
