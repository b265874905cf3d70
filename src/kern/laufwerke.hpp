#pragma once
// One drive as the start page and the scan worker's fast-mode choice see it,
// and the Windows rules that turn what Win32 reports into that record. The
// rules are a pure function over an injected source, so they are tested on
// every platform; the Win32 calls themselves live in plattform/windows/.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Laufwerk {
    std::string buchstabe;   // "D" on Windows; empty on Linux
    std::string pfad;        // "D:\" on Windows; the mount point on Linux
    std::string name;        // volume label, empty when none
    std::string dateisystem; // e.g. "NTFS"; empty when unreadable
    std::string art;         // fest, wechsel, netz, cd, ram
    uint64_t gesamt = 0;
    uint64_t frei = 0;
    bool system = false;
};

// GetDriveTypeW values.
namespace laufwerkstyp {
constexpr uint32_t UNBEKANNT = 0;
constexpr uint32_t KEINE_WURZEL = 1;
constexpr uint32_t WECHSEL = 2;
constexpr uint32_t FEST = 3;
constexpr uint32_t NETZ = 4;
constexpr uint32_t CD = 5;
constexpr uint32_t RAM = 6;
} // namespace laufwerkstyp

// The kind word of a GetDriveTypeW value; empty for a drive that is left out.
std::string_view art_aus_laufwerkstyp(uint32_t typ);

// What Win32 says about drives. Each call gets the root path ("D:\") as
// UTF-16 without the terminating NUL.
class WindowsLaufwerksquelle {
  public:
    virtual ~WindowsLaufwerksquelle() = default;
    virtual uint32_t logische_laufwerke() = 0;                     // GetLogicalDrives
    virtual uint32_t laufwerkstyp(std::u16string_view wurzel) = 0; // GetDriveTypeW
    // GetDiskFreeSpaceExW: total bytes and all free bytes; false on failure.
    virtual bool platz(std::u16string_view wurzel, uint64_t& gesamt, uint64_t& frei) = 0;
    // GetVolumeInformationW into zeroed buffers of 261 and 64 units; false on
    // failure (the buffers are then ignored).
    virtual bool volumen(std::u16string_view wurzel, char16_t (&name)[261], char16_t (&dateisystem)[64]) = 0;
};

// The drive list in letter order A..Z. `system_drive` is the environment's
// SystemDrive when set and valid Unicode ("C:" otherwise).
std::vector<Laufwerk> laufwerke_aus_windows(WindowsLaufwerksquelle& quelle,
                                            const std::optional<std::string>& system_drive);

// A fixed-size Win32 text buffer up to its first NUL (or its whole length),
// unpaired surrogates replaced by U+FFFD.
std::string puffer_text(const char16_t* puffer, std::size_t laenge);

// Whether a drive may be read in fast mode: a fixed drive whose file system
// is NTFS (ASCII case ignored).
bool schnell_moeglich(const Laufwerk& l);

// The command's answer: an array of objects with the record's keys in order.
std::string laufwerke_als_json(const std::vector<Laufwerk>& liste);
