#pragma once
// The duplicate finder: candidates by recorded size from the tree, then the
// BLAKE3 digest of head and tail (stage 1), then, for files too large for
// stage 1 to have read whole, the digest of the whole file (stage 2). The
// finder only reads files; it writes nothing and never touches the tree
// after the candidates are picked.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"
#include "kern/saettigend.hpp" // the sums of wasted bytes saturate like every total

constexpr std::size_t STICHPROBE = 65536;
// Up to 2 × STICHPROBE bytes stage 1 has hashed every byte of a file.
constexpr uint64_t VOLLVERGLEICH_AB = 2 * STICHPROBE + 1;
constexpr unsigned VERGLEICH_THREADS = 4;
constexpr std::size_t VOLL_PUFFER = 1048576;

using Digest = std::array<uint8_t, 32>;

struct DuplikatKandidat {
    std::u16string pfad; // the exact path, without a terminating zero
    uint64_t groesse = 0;
    uint64_t zeit = 0;
    uint32_t id = 0;
};

struct Kandidatenwahl {
    std::vector<DuplikatKandidat> kandidaten;
    uint64_t cloud = 0;
};

// How far a sample was read: without the file's identity (the system gave
// none), with it, or not at all.
enum class Probenstand : uint8_t { ohne_kennung, mit_kennung, nicht_gelesen };

struct Stichprobe {
    Digest digest{};
    Probenstand stand = Probenstand::nicht_gelesen;
    // The file's identity: volume serial number and file index on Windows,
    // device and inode on Linux; and its change time when it was opened.
    uint64_t seriennummer = 0;
    uint64_t kennung = 0;
    uint64_t aenderung = 0;
};

struct Vollpruefung {
    std::size_t index = 0;
    std::optional<Digest> digest;
};

struct DuplikatGruppe {
    std::vector<uint32_t> ids;
    uint64_t groesse = 0;
};

// One duplicate search, shared by its slot, its ticker, its worker and the
// finder's threads. Every field is an atomic of its own; nothing here is
// ever read or written under a lock.
struct DuplikatLauf {
    std::atomic<uint64_t> erledigt{0}; // files in stage 1, bytes in stage 2
    std::atomic<uint64_t> gesamt{0};
    std::atomic<uint8_t> stufe{0};
    std::atomic<bool> abbrechen{false}; // set to cancel; never reset
    // Set with `abbrechen` by a part of the job that failed, so that the
    // search ends with "fehler" rather than "abgebrochen".
    std::atomic<bool> gestoert{false};
};

// The state a candidate had when its search began, which a removal compares
// a file with before it moves a copy: the tree's size and time, and, from
// the hashing's open, the file's identity and change time (0 when unknown).
struct Stand {
    uint64_t groesse = 0;
    uint64_t zeit = 0;
    uint64_t geraet = 0;
    uint64_t kennung = 0;
    uint64_t aenderung = 0;
};
using Vergleichsstand = std::unordered_map<uint32_t, Stand>;

// What the finder answers.
struct DuplikatFund {
    std::vector<DuplikatGruppe> gruppen;
    uint64_t verglichen = 0;
    uint64_t nicht_lesbar = 0;
    uint64_t cloud = 0;
    // Every group member as its first hashing found it.
    Vergleichsstand gesehen;
};

struct DuplikatErgebnis {
    std::vector<DuplikatGruppe> gruppen;
    Vergleichsstand vergleichsstand;
    uint64_t verglichen = 0;
    uint64_t nicht_lesbar = 0;
    uint64_t cloud = 0;
};

// ---- file access, given by the platform ------------------------------------------
// One file opened for hashing.
class Lesedatei {
  public:
    virtual ~Lesedatei() = default;
    // Reads up to `n` bytes at `pos`: the bytes read (0 at the end of the
    // file), or -1 on failure.
    virtual int64_t lesen(uint64_t pos, std::byte* ziel, std::size_t n) = 0;
};

struct Geoeffnet {
    std::unique_ptr<Lesedatei> datei;
    // The file's identity, when the system gave one that is usable, and its
    // change time as FILETIME (0 when the system gave none).
    std::optional<std::pair<uint64_t, uint64_t>> identitaet;
    uint64_t aenderung = 0;
};

class Dateizugang {
  public:
    virtual ~Dateizugang() = default;
    // Opens the file at `pfad` for reading, never following a link at the
    // end and never blocking; fails unless it is a regular file of exactly
    // `groesse` bytes now.
    virtual Ergebnis<Geoeffnet> zum_lesen_oeffnen(std::u16string_view pfad, uint64_t groesse) = 0;
};

// ---- the finder ------------------------------------------------------------------------
// The caller holds the tree's read lock.
Kandidatenwahl duplikat_kandidaten(const Baum& baum, uint64_t min);

// Blocks until both stages are done: the groups, or "abgebrochen", or the
// pool's failure.
Ergebnis<DuplikatFund> duplikate_finden(const std::vector<DuplikatKandidat>& kandidaten, uint64_t cloud,
                                        DuplikatLauf& lauf, Dateizugang& zugang);

Stichprobe stichprobe_hashen(const DuplikatKandidat& k, DuplikatLauf& lauf, Dateizugang& zugang);
Vollpruefung voll_hashen(std::size_t index, const DuplikatKandidat& k, DuplikatLauf& lauf,
                         Dateizugang& zugang);

// Members: oldest first, then the shorter path, then as they stand.
void gruppe_sortieren(std::vector<std::size_t>& mitglieder, const std::vector<DuplikatKandidat>& kandidaten);
// Groups: most wasted bytes first, ties as they stand.
void gruppen_sortieren(std::vector<DuplikatGruppe>& gruppen);

// (members − 1) × size, saturated at 2^64 − 1.
uint64_t verschwendet(uint64_t kopien, uint64_t groesse);
