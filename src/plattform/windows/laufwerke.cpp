// The drive list on Windows: the Win32 calls that feed the decision rules of
// kern/laufwerke.
#include "win32/win32.hpp"

#include "kern/laufwerke.hpp"
#include "plattform/plattform.hpp"

namespace {

std::wstring w_text(std::u16string_view s) {
    return std::wstring(s.begin(), s.end());
}

class Win32Laufwerke : public WindowsLaufwerksquelle {
  public:
    uint32_t logische_laufwerke() override { return GetLogicalDrives(); }
    uint32_t laufwerkstyp(std::u16string_view wurzel) override {
        return GetDriveTypeW(w_text(wurzel).c_str());
    }
    bool platz(std::u16string_view wurzel, uint64_t& gesamt, uint64_t& frei) override {
        ULARGE_INTEGER g{}, f{};
        if (!GetDiskFreeSpaceExW(w_text(wurzel).c_str(), nullptr, &g, &f)) return false;
        gesamt = g.QuadPart;
        frei = f.QuadPart;
        return true;
    }
    bool volumen(std::u16string_view wurzel, char16_t (&name)[261], char16_t (&dateisystem)[64]) override {
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        return GetVolumeInformationW(w_text(wurzel).c_str(), reinterpret_cast<wchar_t*>(name), 261, nullptr,
                                     nullptr, nullptr, reinterpret_cast<wchar_t*>(dateisystem), 64) != 0;
    }
};

} // namespace

std::vector<Laufwerk> laufwerke_lesen() {
    // A drive without its medium must not raise a system dialog; the mode is
    // the calling thread's own, so the scan worker and the command do not
    // disturb each other.
    DWORD alt = 0;
    const bool gesetzt = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &alt) != 0;
    Win32Laufwerke quelle;
    auto liste = laufwerke_aus_windows(quelle, umgebung("SystemDrive"));
    if (gesetzt) SetThreadErrorMode(alt, nullptr);
    return liste;
}
