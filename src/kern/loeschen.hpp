#pragma once
// Removal to the recycle bin, the parts that need no operating system: the
// delete check over the stored tree, the Windows recycle-bin decision over an
// injected source, the duplicate-mode filter, and the tree update after a
// move. The platform answers the questions through small interfaces, so every
// decision here is tested natively with fakes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kern/baum.hpp"
#include "kern/zeilen.hpp"

// ---- the check -------------------------------------------------------------------
// One refused entry. `max` is present exactly for the recycle-bin reasons.
struct Sperre {
    uint32_t id = 0;
    std::string name;
    std::string_view grund; // a static reason name
    std::optional<uint64_t> max;
};

struct LoeschPruefung {
    std::vector<Zeile> ok;
    std::vector<Sperre> gesperrt;
    uint64_t summe = 0;
    uint64_t dateien = 0;
};

// The reason names of the recycle bin.
inline constexpr std::string_view GRUND_KEIN_PAPIERKORB = "kein_papierkorb";
inline constexpr std::string_view GRUND_PAPIERKORB_AUS = "papierkorb_aus";
inline constexpr std::string_view GRUND_ZU_GROSS = "zu_gross";

// What the platform says about the recycle bin of a path (UTF-16 as
// `knoten_pfad` gives it).
class Papierkorbpruefer {
  public:
    virtual ~Papierkorbpruefer() = default;
    // Nothing when an entry of this size may go, else one of the reasons above.
    virtual std::optional<std::string_view> grund(std::u16string_view pfad, uint64_t groesse) = 0;
    // The capacity of the path's recycle bin in bytes, nothing when unreadable.
    virtual std::optional<uint64_t> hoechstgroesse(std::u16string_view pfad) = 0;
};

// The check. The caller holds the tree's read side for the whole call.
LoeschPruefung loeschen_pruefen(const Baum& baum, std::span<const uint32_t> ids, Papierkorbpruefer& pruefer);

// The command's answer: ok (rows with ort), gesperrt, summe, dateien.
std::string pruefung_als_json(const LoeschPruefung& p);

// ---- the Windows decision -----------------------------------------------------------
// What Win32 answers; every path argument carries its terminating zero.
class WindowsPapierkorbquelle {
  public:
    virtual ~WindowsPapierkorbquelle() = default;
    // GetVolumePathNameW into a buffer of 300 units; false on failure.
    virtual bool volumenpfad(const std::u16string& pfad_mit_null, char16_t (&puffer)[300]) = 0;
    // GetDriveTypeW of a volume path.
    virtual uint32_t laufwerkstyp(const char16_t* volumenpfad) = 0;
    // GetVolumeNameForVolumeMountPointW into a zeroed buffer of 64 units.
    virtual bool volumenname(const char16_t* volumenpfad, char16_t (&puffer)[64]) = 0;
    // A DWORD under HKEY_CURRENT_USER (RRF_RT_REG_DWORD); false when not found.
    virtual bool hkcu_dword(std::u16string_view schluessel, std::u16string_view wert, uint32_t& zahl) = 0;
};

inline constexpr char16_t BITBUCKET_SCHLUESSEL[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\";

// The path with one zero unit appended, otherwise unchanged.
std::u16string breit_mit_null(std::u16string_view pfad);
// The part of a volume name from the first "{" through the first "}"; nothing
// when either is missing or they stand the wrong way round.
std::optional<std::u16string> volumen_guid(std::u16string_view volumenname);

std::optional<std::string_view> papierkorb_grund_windows(WindowsPapierkorbquelle& q, std::u16string_view pfad,
                                                         uint64_t groesse);
std::optional<uint64_t> papierkorb_hoechstgroesse_windows(WindowsPapierkorbquelle& q,
                                                          std::u16string_view pfad);

// ---- after the move ---------------------------------------------------------------
// One entry that stayed, with its reason.
struct Fehlschlag {
    std::string name;
    std::string_view grund;
};

struct PapierkorbAuftrag {
    std::u16string pfad;
    uint32_t id = 0;
    uint64_t groesse = 0;
};

struct PapierkorbErgebnis {
    std::vector<bool> weg;
    bool abgebrochen = false;
};

struct LoeschErgebnis {
    uint64_t entfernt = 0;
    uint64_t groesse = 0;
    std::vector<Fehlschlag> fehler;
    bool abgebrochen = false;
};

std::string loeschergebnis_als_json(const LoeschErgebnis& e);

// Marks a node and everything below it ENTFERNT, unlinks it from its parent,
// subtracts what left from every ancestor (stopping at 0) and restores the
// stored child order of every ancestor. Under the tree's write side.
void knoten_entfernen(Baum& baum, uint32_t id);

// Counts the move's outcome and updates the tree for what left. With
// `baum_aendern` false (the stored tree is no longer the one that was
// checked) it only counts: node ids of one tree never change another.
void verschiebung_anwenden(Baum& baum, std::span<const PapierkorbAuftrag> auftraege,
                           const PapierkorbErgebnis& verschoben, bool baum_aendern, LoeschErgebnis& ergebnis);

// ---- duplicate mode -------------------------------------------------------------
// A file as it is on disk now.
struct Dateistand {
    uint64_t groesse = 0;
    uint64_t zeit = 0; // last write as FILETIME
    // A regular file reached through no link; only such a file may be the copy
    // that stays.
    bool regulaer = false;
    // Its identity on disk (device and file number; 0/0 when unknown): the copy
    // that stays must not be the same file as one that goes.
    uint64_t geraet = 0;
    uint64_t kennung = 0;
};
struct Vergleichswert {
    uint64_t groesse = 0;
    uint64_t zeit = 0;
};

struct Duplikatfragen {
    // The current state of a node's file; nothing when it cannot be read.
    std::function<std::optional<Dateistand>(uint32_t id)> stand;
    // What the comparison recorded for a node; nothing when it has no entry.
    std::function<std::optional<Vergleichswert>(uint32_t id)> vergleich;
};

// One group's decision: appends the chosen members that may go to `behalten`
// and a Fehlschlag for each one that must stay.
void duplikatgruppe_pruefen(const Baum& baum, std::span<const uint32_t> gruppe,
                            const std::unordered_set<uint32_t>& gewaehlt, const Duplikatfragen& fragen,
                            std::unordered_set<uint32_t>& behalten, std::vector<Fehlschlag>& fehler);

// The candidates that may go in duplicate mode, in their order; `gruppen` is
// any list of groups with a member list `ids`.
template <class Gruppen>
std::vector<uint32_t> duplikate_filtern(const Baum& baum, const std::vector<uint32_t>& kandidaten,
                                        const Gruppen& gruppen, const Duplikatfragen& fragen,
                                        std::vector<Fehlschlag>& fehler) {
    std::unordered_set<uint32_t> gewaehlt(kandidaten.begin(), kandidaten.end());
    std::unordered_set<uint32_t> behalten;
    for (const auto& g : gruppen)
        duplikatgruppe_pruefen(baum, std::span<const uint32_t>(g.ids.data(), g.ids.size()), gewaehlt, fragen,
                               behalten, fehler);
    std::vector<uint32_t> z;
    for (uint32_t id : kandidaten)
        if (behalten.count(id)) z.push_back(id);
    return z;
}

// ---- the Windows move -------------------------------------------------------------
// The parts of IFileOperation and the file query the move uses, each one call.
class Dateioperation {
  public:
    virtual ~Dateioperation() = default;
    // CoCreateInstance of the file operation.
    virtual bool anlegen() = 0;
    virtual bool besitzer_setzen(std::uintptr_t fenster) = 0;
    virtual bool flags_setzen(uint32_t flags) = 0;
    // Registers the sink that vetoes what would be destroyed (see below).
    virtual bool wache_setzen() = 0;
    // SHCreateItemFromParsingName of the plain path with its zero, then
    // DeleteItem; false when either fails.
    virtual bool eintrag_loeschen(const std::u16string& pfad_mit_null) = 0;
    virtual void ausfuehren() = 0;
    // GetAnyOperationsAborted: nothing when the call fails.
    virtual std::optional<bool> abgebrochen() = 0;
    virtual void freigeben() = 0;
    // GetFileAttributesW of the long-path form fails with file or path not
    // found; access denied or any other failure is no proof that it left.
    virtual bool nicht_gefunden(std::u16string_view pfad) = 0;
};

// FOFX_RECYCLEONDELETE | FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_ALLOWUNDO |
// FOF_NOCONFIRMATION | FOF_SILENT.
inline constexpr uint32_t PAPIERKORB_FLAGS = 0x84454;
// TSF_DELETE_RECYCLE_IF_POSSIBLE in the flags PreDeleteItem receives.
inline constexpr uint32_t TSF_PAPIERKORB = 0x80;

// Whether the sink refuses an item: one the shell would destroy instead of
// recycling (too large for the bin, a drive without one) never goes, whatever
// the user answers to the shell's warning.
inline bool loeschen_verweigern(uint32_t tsf_flags) {
    return !(tsf_flags & TSF_PAPIERKORB);
}

// The move over the facade, in the steps of the file operation; `weg` is
// tested for every path whether or not the operation took place.
PapierkorbErgebnis papierkorb_verschieben_mit(Dateioperation& op, const std::vector<std::u16string>& pfade,
                                              std::uintptr_t fenster);
