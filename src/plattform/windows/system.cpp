// Process-wide services on Windows: environment, processors, clock, memory.
#include "win32/win32.hpp"
// psapi.h after windows.h; with a Windows 7 or later target its calls live in kernel32.
#include <psapi.h>

#include <string>

#include "kern/text.hpp"
#include "plattform/plattform.hpp"

void plattform_start() {
    // A drive without a medium (an empty card reader, a CD drive) must fail
    // its listing quietly instead of stopping the scan behind a system dialog.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::optional<std::string> umgebung(const char* name) {
    const std::u16string name16 = text_zu_utf16(name);
    const auto* n = breit(name16);
    std::u16string wert(64, u'\0');
    for (;;) {
        // 0 is both "not set" and "set to the empty text": only the error tells.
        SetLastError(ERROR_SUCCESS);
        DWORD r = GetEnvironmentVariableW(n, reinterpret_cast<wchar_t*>(wert.data()),
                                          static_cast<DWORD>(wert.size()));
        if (r == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            wert.clear();
            break;
        }
        if (r < wert.size()) {
            wert.resize(r);
            break;
        }
        // Too small: r is the size needed with the NUL. Another thread may
        // grow the value in between, so ask again.
        wert.assign(r, u'\0');
    }
    if (!ist_gueltiges_utf16(wert)) return std::nullopt;
    return utf16_zu_text(wert);
}

unsigned prozessoren() {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    return si.dwNumberOfProcessors;
}

uint64_t jetzt_filetime() {
    FILETIME ft{};
    GetSystemTimePreciseAsFileTime(&ft);
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

uint64_t spitzen_speicher() {
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
    return pmc.PeakWorkingSetSize;
}
