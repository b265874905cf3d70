#pragma once
// The normal walk: a pool of workers sharing one stack of folders to list.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"
#include "kern/schutz.hpp"

// Windows file attributes and reparse tags, the one attribute model every
// lister speaks.
constexpr uint32_t FILE_ATTRIBUTE_READONLY_ = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN_ = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM_ = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY_ = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT_ = 0x400;
constexpr uint32_t FILE_ATTRIBUTE_OFFLINE_ = 0x1000;
constexpr uint32_t FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS_ = 0x400000;
constexpr uint32_t REPARSE_NAME_SURROGATE = 0x20000000;
constexpr uint32_t IO_REPARSE_TAG_MOUNT_POINT_ = 0xA0000003;
constexpr uint32_t IO_REPARSE_TAG_SYMLINK_ = 0xA000000C;

constexpr uint32_t FEHLER_ZUGRIFF = 5;        // ERROR_ACCESS_DENIED
constexpr uint32_t FEHLER_NICHT_GEFUNDEN = 2; // ERROR_FILE_NOT_FOUND
constexpr uint32_t FEHLER_PFAD = 3;           // ERROR_PATH_NOT_FOUND
constexpr uint32_t FEHLER_KEINE_DATEIEN = 18; // ERROR_NO_MORE_FILES
constexpr uint32_t FEHLER_ALLGEMEIN = 31;     // ERROR_GEN_FAILURE

constexpr std::size_t LESEPUFFER_GROESSE = 131072;

// What a running scan shows and how it is stopped: written by the walk's
// workers or the fast mode, read by the progress ticker at any time.
struct Fortschritt {
    // Guards `aktuell` alone; a worker only tries it, so a ticker that holds
    // it never holds up the walk.
    std::mutex aktuell_sperre;
    // The folder a worker listed lately, as text.
    std::string aktuell;
    // Counts so far, added in batches by the workers; atomic.
    std::atomic<uint64_t> dateien{0};
    std::atomic<uint64_t> ordner{0};
    std::atomic<uint64_t> bytes{0};
    // The fast mode's bytes of the record table read so far and in all;
    // atomic.
    std::atomic<uint64_t> gelesen{0};
    std::atomic<uint64_t> gesamt{0};
    // Set by a cancel, a newer scan or a failed ticker; the walk and the fast
    // mode stop at their next step. Atomic.
    std::atomic<bool> abbrechen{false};
};

// One entry of a folder listing; the name lives in the listing's pool.
struct Ordnereintrag {
    uint32_t name_start = 0;
    uint32_t name_laenge = 0;
    // For a folder, the size of its own listing where the system gives one
    // (0 where not): the walk takes the biggest folders first.
    uint64_t groesse = 0;
    uint64_t belegt = 0;
    uint64_t zeit = 0;
    uint64_t datei_id = 0;
    uint32_t attribute = 0;
    uint32_t reparse_tag = 0;
    // The entry has a single name, so no further hard link of it can exist
    // and the hard-link pass passes it over: the Linux lister gives every
    // entry its inode, which the move compares, and tells the link count; the
    // Windows listing tells none and leaves this false.
    bool einzeln = false;
};

struct Ordnerliste {
    std::vector<Ordnereintrag> eintraege;
    std::vector<char16_t> namen;
    // The file system the listed folder lies on, in the lister's own terms,
    // when `geraet_bekannt`. The walk passes on to each subfolder what the
    // lister found for its parent: a folder is descended only when it lies
    // on its parent's file system, so a lister may take the value instead of
    // asking the system once more. `leeren` keeps it.
    uint64_t geraet = 0;
    bool geraet_bekannt = false;

    void leeren() {
        eintraege.clear();
        namen.clear();
    }
    std::u16string_view name(const Ordnereintrag& e) const {
        return {namen.data() + e.name_start, e.name_laenge};
    }
    // Appends an entry with the given name; the caller fills the rest.
    Ordnereintrag& neu(std::u16string_view name) {
        Ordnereintrag e;
        e.name_start = static_cast<uint32_t>(namen.size());
        e.name_laenge = static_cast<uint32_t>(name.size());
        namen.insert(namen.end(), name.begin(), name.end());
        eintraege.push_back(e);
        return eintraege.back();
    }
};

// The folder-listing service. One instance serves all workers of a walk at
// once; per-worker state lives in the buffer the worker passes.
class Lister {
  public:
    virtual ~Lister() = default;
    // Lists one folder (plain path, no NUL) into `liste` (appending). 0 on
    // success, else the Windows error code; entries read before a failure stay.
    virtual uint32_t ordner_lesen(std::u16string_view pfad, std::byte* puffer, Ordnerliste& liste) = 0;
    // Backs fresh, not yet written memory of the tree's arrays with pages in
    // one call, where the system has one: each worker would otherwise fault
    // in every page it writes, and workers faulting in neighbouring pages
    // wait for each other on the page table's lock. The contents stay as
    // they are; a system without the call leaves the pages to the faults.
    virtual void vorfuellen(void* von, std::size_t laenge) {
        (void)von;
        (void)laenge;
    }
};

struct Suchauftrag {
    std::string_view ziel;
    bool unterordner = true;
    Fortschritt* fortschritt = nullptr;
    const Schutzregeln* regeln = nullptr;
    Lister* lister = nullptr;
    uint64_t arbeiter = 8;
    Pfadregeln pfadregeln = PFADREGELN;
};

// The finished tree, or "zugriff", "nicht_gefunden", "abgebrochen", or
// "ueberlauf" when ids or name offsets would pass 32 bits.
Ergebnis<Baum> normal_suchen(const Suchauftrag& auftrag);

// Worker count: QUARN_THREADS when it is a valid unsigned decimal number other
// than 0 (an optional leading plus, then digits only, at most 64 bits);
// otherwise the processor count clamped to 8..32.
uint64_t arbeiterzahl(const std::optional<std::string>& quarn_threads, unsigned prozessoren);

// Node flags of one listed entry.
uint16_t eintrag_flags(uint32_t attribute, uint32_t reparse_tag, bool unterordner);

// Marks every further hard link of a file already counted.
void hartlinks_markieren(Baum& baum);
// The same over the nodes that can be links, given in id order.
void hartlinks_unter(Baum& baum, const std::vector<uint32_t>& ids);
// Whether a node takes part in the hard-link pass: a file with an identity.
bool hartlink_kandidat(const Knoten& k);
