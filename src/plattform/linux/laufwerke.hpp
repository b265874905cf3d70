#pragma once
// The measuring half of the Linux drive list, open to the tests; the rules
// that decide which mounts are drives live in the core (kern/laufwerke.hpp).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/laufwerke.hpp"

// The mount table, /proc/self/mountinfo as it reads now; empty when it
// cannot be read.
std::vector<Einhaengung> einhaengungen_lesen();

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

// sysfs `removable` of the disk that holds a block device.
bool block_wechselbar(unsigned major, unsigned minor);

// The measurement of this machine: stat, statvfs, sysfs and the boot sector.
Messwerte einhaengung_messen(const Einhaengung& e);
