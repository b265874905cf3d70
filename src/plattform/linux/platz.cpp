// Space of the drive (the mounted file system) holding a path, on Linux.
#include <sys/statvfs.h>

#include <cerrno>

#include "kern/text.hpp"
#include "plattform/plattform.hpp"

LaufwerkPlatz laufwerk_platz(std::string_view pfad) {
    std::string p = utf16_zu_bytes(text_zu_utf16(pfad));
    struct statvfs sv {};
    int r;
    do {
        r = ::statvfs(p.c_str(), &sv);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return {};
    LaufwerkPlatz platz;
    // f_bfree counts the blocks reserved for root too: all free bytes.
    platz.gesamt = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
    platz.frei = static_cast<uint64_t>(sv.f_bfree) * sv.f_frsize;
    return platz;
}
