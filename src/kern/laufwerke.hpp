#pragma once
// One drive as the start page and the scan worker's fast-mode choice see it,
// and the rules of both platforms that turn what the system reports into
// that record: Win32's answers (laufwerke.cpp) and Linux's mountinfo
// (laufwerke_linux.cpp). The rules are pure functions over injected data, so
// they are tested on every platform; the system calls themselves live in
// plattform/windows/ and plattform/linux/.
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

// ---- Linux ----------------------------------------------------------------
// One line of /proc/self/mountinfo.
struct Einhaengung {
    uint64_t id = 0;
    uint64_t eltern = 0;
    unsigned major = 0, minor = 0;
    std::string wurzel; // the folder of the file system seen at the mount point
    std::string ziel;   // the mount point
    std::string typ;    // the kernel's file-system type
    std::string quelle; // the mount source (a device, a share, "tmpfs", ...)
};

// The lines of a mountinfo text, in file order; malformed lines are skipped.
// Octal escapes (\040 and the like) are decoded.
std::vector<Einhaengung> mountinfo_lesen(std::string_view text);

// The mounts that are drives: no pseudo file systems and no system-internal
// RAM mounts, no mount that is hidden by a later one over it or over a folder
// above it, and one entry per view of a device (a bind of a folder that an
// entry of the same device already shows is dropped). Sorted by mount point.
std::vector<Einhaengung> laufwerks_einhaengungen(const std::vector<Einhaengung>& alle);

// The kind: netz, cd, ram, wechsel or fest. `wechselbar` is the block
// device's sysfs `removable`.
std::string linux_art(const Einhaengung& e, bool wechselbar);

// The file system's name: NTFS for every NTFS driver (`ntfs_signatur` says
// whether the device's boot sector carries the NTFS mark, for fuse mounts),
// else the kernel's type.
std::string linux_dateisystem(const Einhaengung& e, bool ntfs_signatur);

// Whether the path `pfad` is `basis` or lies below it, by whole components.
bool linux_pfad_in(std::string_view pfad, std::string_view basis);
// The folder that holds a path: everything before its last slash, "/" for
// an entry directly under the root, "." for a bare name.
std::string linux_elternordner(std::string_view pfad);
// A path at or below `von` (see linux_pfad_in) as the same place below `nach`.
std::string linux_pfad_umsetzen(std::string_view pfad, std::string_view von, std::string_view nach);

// The mount that holds a path: the deepest mount point at or above it, and
// of several at one point the last, which covers the ones before; none when
// no mount point lies above it.
const Einhaengung* traegende_einhaengung(const std::vector<Einhaengung>& alle, std::string_view pfad);

// Whether any mount has its mount point at or below the folder `pfad` (a
// path as this process sees it, in the mount with id `traeger`), in any view
// of that folder's file system: a mount made where a bind mount shows the
// same folder moves with it as well. True when the carrier is unknown.
bool einhaengung_unter(const std::vector<Einhaengung>& alle, uint64_t traeger, std::string_view pfad);

// A name under /dev/disk/by-label with udev's \xHH escapes decoded.
std::string etikett_entschluesseln(std::string_view name);
