#pragma once
// The result of one scan: a flat array of fixed-width nodes addressed by
// 32-bit ids, one pool of UTF-16 names, and the root path.
#include <cstdint>
#include <string>
#include <string_view>

#include "kern/feld.hpp"

constexpr uint32_t KEIN = 0xFFFFFFFFu;

// Node flags.
constexpr uint16_t ORDNER = 0x0001;
constexpr uint16_t VERSTECKT = 0x0002;
constexpr uint16_t SYSTEM = 0x0004;
constexpr uint16_t VERWEIS = 0x0008;
constexpr uint16_t CLOUD = 0x0010;
constexpr uint16_t GESPERRT = 0x0020;
constexpr uint16_t ENTFERNT = 0x0040;
constexpr uint16_t UNGELESEN = 0x0080;
constexpr uint16_t ENTHAELT = 0x0100;
constexpr uint16_t HARTLINK = 0x0200;
constexpr uint16_t OHNE_GROESSE = VERWEIS | CLOUD | HARTLINK;

constexpr uint32_t MAX_NAME_LAENGE = 65535;

struct Knoten {
    uint64_t groesse = 0;
    uint64_t belegt = 0;
    uint64_t zeit = 0;
    uint64_t kennung = 0;
    uint32_t eltern = KEIN;
    uint32_t erstes_kind = KEIN;
    uint32_t naechster = KEIN;
    uint32_t name_start = 0;
    uint32_t dateien = 0;
    uint16_t name_laenge = 0;
    uint16_t flags = 0;
    uint8_t art = 0;
    uint8_t schutzgrund = 0;
};
static_assert(sizeof(Knoten) == 64, "a node is one cache line");

// What every writer of a finished tree keeps (the finishing step builds it,
// the removal keeps it, `baum_pruefen` checks it):
//  - node 0 is the root: a folder without a parent, its name at offset 0;
//  - every parent is a folder whose id is below its children's ids;
//  - every node but the root and removed ones (ENTFERNT) is linked once in
//    its parent's chain (`erstes_kind`, `naechster`), and every chain runs by
//    effective size descending, ties by id ascending;
//  - every name range lies inside the pool;
//  - no folder's `groesse`, `belegt` or `dateien` is below the saturated sum
//    of its linked children's effective values.
struct Baum {
    Feld<Knoten> knoten;
    Feld<char16_t> namen;
    std::u16string wurzelpfad;
    uint32_t gesperrt = 0;
    uint8_t aus_mft = 0;
    // The volume the root lies on (Linux st_dev, Windows the volume serial
    // number), with the root's own file id in `knoten[0].kennung`: what the
    // removal compares the folder found under the root's path with. Both 0
    // when the root could not be told the same before and after the scan.
    uint64_t geraet = 0;

    std::u16string_view name_von(uint32_t id) const {
        const Knoten& k = knoten[id];
        return {namen.data() + k.name_start, k.name_laenge};
    }
};

inline uint64_t wirksame_groesse(const Knoten& k) {
    return (k.flags & OHNE_GROESSE) ? 0 : k.groesse;
}
// The order of siblings in a finished tree: the larger effective size first,
// of equal sizes the lower id.
inline bool geschwister_vor(const Knoten* k, uint32_t a, uint32_t b) {
    const uint64_t ga = wirksame_groesse(k[a]), gb = wirksame_groesse(k[b]);
    return ga != gb ? ga > gb : a < b;
}
inline uint64_t wirksam_belegt(const Knoten& k) {
    return (k.flags & OHNE_GROESSE) ? 0 : k.belegt;
}

// ---- path rules ------------------------------------------------------------
// Both rule sets are compiled everywhere; the platform's own is the default.
enum class Pfadregeln { windows, linux };

#ifdef _WIN32
constexpr Pfadregeln PFADREGELN = Pfadregeln::windows;
#else
constexpr Pfadregeln PFADREGELN = Pfadregeln::linux;
#endif

constexpr char16_t trenner_von(Pfadregeln r) {
    return r == Pfadregeln::windows ? u'\\' : u'/';
}
constexpr char16_t TRENNER = trenner_von(PFADREGELN);

Baum baum_neu(std::string_view wurzel, bool aus_mft);

// Checks a finished tree against the invariants above: empty when all hold,
// else a description of the first violation found.
std::string baum_pruefen(const Baum& b);
// In debug builds: `baum_pruefen`, and on a violation the process stops with
// the description and `wo` on standard error. Nothing in release builds.
void baum_pruefen_debug(const Baum& b, const char* wo);
// Appends a name to the pool (cut to 65535 units); returns {start, length}.
std::pair<uint32_t, uint16_t> name_anfuegen(Baum& b, std::u16string_view name);

std::u16string knoten_pfad(const Baum& b, uint32_t id, Pfadregeln r = PFADREGELN);
std::string knoten_name(const Baum& b, uint32_t id);
std::string knoten_pfad_text(const Baum& b, uint32_t id, Pfadregeln r = PFADREGELN);

// The long-path form with a terminating NUL (Windows: \\?\ and \\?\UNC\;
// Linux: the path itself, with the NUL).
std::u16string langer_pfad(std::u16string_view pfad, Pfadregeln r = PFADREGELN);
std::string ziel_normalisieren(std::string_view ziel, Pfadregeln r = PFADREGELN);
// Appends a name to a path with one separator between them.
void pfad_anfuegen(std::u16string& pfad, std::u16string_view name, Pfadregeln r = PFADREGELN);
