#pragma once
// The pieces of the Linux drive list, open to the tests: reading
// /proc/self/mountinfo and deciding which mounts are drives and of what kind.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/laufwerke.hpp"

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

// sysfs `removable` of the disk that holds a block device.
bool block_wechselbar(unsigned major, unsigned minor);

// The file system's name: NTFS for every NTFS driver (`ntfs_signatur` says
// whether the device's boot sector carries the NTFS mark, for fuse mounts),
// else the kernel's type.
std::string linux_dateisystem(const Einhaengung& e, bool ntfs_signatur);

// What is measured of one mount, off the caller's thread.
struct Messwerte {
    bool ok = false; // a folder whose space could be read
    uint64_t gesamt = 0, frei = 0;
    bool wechsel = false; // sysfs `removable` of its disk
    bool ntfs = false;    // the device's boot sector carries the NTFS mark
};

using Messung = std::function<Messwerte(const Einhaengung&)>;

// Measures every mount on a helper thread of its own and waits at most
// `frist` for all of them; a mount whose measurement is late or failed is
// left out. A mount still being measured from an earlier call is not asked
// again until that measurement ends, so a dead mount holds one thread, not
// one per call.
std::vector<Laufwerk> laufwerke_messen(const std::vector<Einhaengung>& liste, const Messung& messen,
                                       std::chrono::milliseconds frist);

// The measurement of this machine: stat, statvfs, sysfs and the boot sector.
Messwerte einhaengung_messen(const Einhaengung& e);

// A name under /dev/disk/by-label with udev's \xHH escapes decoded.
std::string etikett_entschluesseln(std::string_view name);
