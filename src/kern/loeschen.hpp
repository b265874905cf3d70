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
#include "kern/duplikate.hpp"
#include "kern/zeilen.hpp"

// ---- the check -------------------------------------------------------------------
// One refused entry. `max` is present exactly for the recycle-bin reasons.
struct Abgelehnt {
    uint32_t id = 0;
    std::string name;
    std::string_view grund; // a static reason name
    std::optional<uint64_t> max;
};

struct LoeschPruefung {
    std::vector<Zeile> ok;
    std::vector<Abgelehnt> abgelehnt;
    uint64_t summe = 0;
    uint64_t dateien = 0;
};

// The reason names of the recycle bin, and of an entry that stayed at the
// move. Each has its page text "g.<name>".
inline constexpr std::string_view GRUND_KEIN_PAPIERKORB = "kein_papierkorb";
inline constexpr std::string_view GRUND_PAPIERKORB_AUS = "papierkorb_aus";
inline constexpr std::string_view GRUND_ZU_GROSS = "zu_gross";
// Duplicate mode: no other copy of the group stays present and unchanged.
inline constexpr std::string_view GRUND_LETZTE_KOPIE = "letzte_kopie";
// Duplicate mode: a chosen id that belongs to no stored group.
inline constexpr std::string_view GRUND_KEINE_GRUPPE = "keine_gruppe";
// What is found at the entry's place is not what the scan or the comparison
// recorded there (another entry, a link on the way, a changed copy).
inline constexpr std::string_view GRUND_GEAENDERT = "geaendert";
// Still there after the move, for a reason the system did not tell.
inline constexpr std::string_view GRUND_NICHT_MOEGLICH = "nicht_moeglich";
// The trash cannot hold an entry of so long a name.
inline constexpr std::string_view GRUND_NAME_ZU_LANG = "name_zu_lang";
// The system refused access to the entry or its folder.
inline constexpr std::string_view GRUND_ZUGRIFF = "zugriff";
// Windows would destroy the entry instead of recycling it: vetoed.
inline constexpr std::string_view GRUND_ENDGUELTIG = "endgueltig";
// Windows: a name ending in a dot or a blank, which a plain path would take
// for its neighbour without them.
inline constexpr std::string_view GRUND_NAME_ENDUNG = "name_endung";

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
    // Where the scan found it: the names below the root joined by the
    // separator, its file id then, and whether it was a folder.
    std::u16string relativ;
    uint64_t kennung = 0;
    bool ordner = false;
};

// A tree's root as the scan named and found it; the move resolves every
// entry from it and compares what it finds with what the scan recorded.
struct Wurzelangabe {
    std::u16string pfad;
    uint64_t geraet = 0;
    uint64_t kennung = 0; // 0: unknown, and no entry of the tree moves
    bool aus_mft = false; // the entries' ids are MFT record numbers
};

struct Verschiebeauftrag {
    Wurzelangabe wurzel;
    std::vector<PapierkorbAuftrag> eintraege;
};

Wurzelangabe wurzelangabe(const Baum& baum);
// The order for node `id` (below the root) with `groesse` its effective size.
PapierkorbAuftrag papierkorb_auftrag(const Baum& baum, uint32_t id);

// Whether a file id found on disk is the one the scan recorded. The record
// table of the fast mode keeps MFT record numbers, the low 48 bits of an
// NTFS file id; 0 is no identity.
inline bool kennung_passt(uint64_t erwartet, uint64_t gefunden, bool aus_mft) {
    if (erwartet == 0) return false;
    return aus_mft ? (gefunden & 0xFFFFFFFFFFFFULL) == erwartet : gefunden == erwartet;
}

struct PapierkorbErgebnis {
    std::vector<bool> weg;
    // Per entry that stayed, why (see the GRUND_ names); empty or missing
    // means "nicht_moeglich".
    std::vector<std::string_view> grund;
    bool abgebrochen = false;
};

struct LoeschErgebnis {
    uint64_t entfernt = 0;
    uint64_t groesse = 0;
    std::vector<Fehlschlag> fehler;
    bool abgebrochen = false;
};

std::string loeschergebnis_als_json(const LoeschErgebnis& e);
class JsonText;
// The key "fehler" with the entries that stayed, as {name, grund} objects.
void fehlschlaege_schreiben(JsonText& j, const std::vector<Fehlschlag>& fehler);

// Counts the move's outcome and updates the tree for what left: each entry
// that went is marked ENTFERNT with everything below it, unlinked from its
// parent and subtracted from every ancestor (stopping at 0), and the stored
// child order of every ancestor is restored. Under the tree's write side. With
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
    // The change time as FILETIME (Linux ctime, Windows ChangeTime): every
    // write and every change of the times moves it, and no user tool sets
    // it back, so a file rewritten with its old size and last-write time
    // still shows.
    uint64_t aenderung = 0;
};
// What the comparison saw of a file (kern/duplikate.hpp): a file counts as
// unchanged only when its identity and change time are recorded and all of
// it is equal now.
using Vergleichswert = Stand;

struct Duplikatfragen {
    // The current state of a node's file; nothing when it cannot be read.
    std::function<std::optional<Dateistand>(uint32_t id)> stand;
    // What the comparison recorded for a node; nothing when it has no entry.
    std::function<std::optional<Vergleichswert>(uint32_t id)> vergleich;
};

// One group's decision: appends the chosen members that may go to `darf_gehen`
// and a Fehlschlag for each one that must stay.
void duplikatgruppe_pruefen(const Baum& baum, std::span<const uint32_t> gruppe,
                            const std::unordered_set<uint32_t>& gewaehlt, const Duplikatfragen& fragen,
                            std::unordered_set<uint32_t>& darf_gehen, std::vector<Fehlschlag>& fehler);

// The candidates that may go in duplicate mode, in their order; `gruppen` is
// any list of groups with a member list `ids`. A candidate of no group stays
// with "keine_gruppe".
template <class Gruppen>
std::vector<uint32_t> duplikate_filtern(const Baum& baum, const std::vector<uint32_t>& kandidaten,
                                        const Gruppen& gruppen, const Duplikatfragen& fragen,
                                        std::vector<Fehlschlag>& fehler) {
    std::unordered_set<uint32_t> gewaehlt(kandidaten.begin(), kandidaten.end());
    std::unordered_set<uint32_t> darf_gehen, in_gruppe;
    for (const auto& g : gruppen) {
        duplikatgruppe_pruefen(baum, std::span<const uint32_t>(g.ids.data(), g.ids.size()), gewaehlt, fragen,
                               darf_gehen, fehler);
        in_gruppe.insert(g.ids.begin(), g.ids.end());
    }
    std::vector<uint32_t> z;
    for (uint32_t id : kandidaten) {
        if (darf_gehen.count(id)) z.push_back(id);
        if (!in_gruppe.count(id)) fehler.push_back({knoten_name(baum, id), GRUND_KEINE_GRUPPE});
    }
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
    // The positions (in the order of `eintrag_loeschen` calls since
    // `anlegen`) of the items the sink vetoed during `ausfuehren`.
    virtual std::vector<std::size_t> verweigert() = 0;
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
// tested for every path whether or not the operation took place. A veto of
// the sink cancels what the shell had not yet done of that operation: the
// items it left that were neither vetoed nor done go again in a new one,
// until a round vetoes nothing. A vetoed item stays with "endgueltig"; the
// veto is no cancel by the user.
PapierkorbErgebnis papierkorb_verschieben_mit(Dateioperation& op, const std::vector<std::u16string>& pfade,
                                              std::uintptr_t fenster);

// Whether a Windows path may be handed to the shell in its plain form: no
// component ends in a dot or a blank (the shell's parsing drops them, and
// the path would name a neighbour or nothing).
bool shell_pfad_eindeutig(std::u16string_view pfad);

// ---- finding an entry again on Windows ------------------------------------------------
// What Windows tells of an entry opened by its exact long form.
struct Windowseintrag {
    uint64_t volumen = 0; // volume serial number
    uint64_t kennung = 0; // file index
    uint32_t attribute = 0;
    uint32_t tag = 0;       // the reparse tag of a reparse point
    std::u16string endpfad; // GetFinalPathNameByHandleW, without \\?\ (\\?\UNC\ as \\)
    uint64_t groesse = 0, zeit = 0, aenderung = 0;
};

enum class Oeffnung { da, fehlt, kein_zugriff, fehler };

class Windowsdateien {
  public:
    virtual ~Windowsdateien() = default;
    // Opens the entry at `pfad` by its long form for its attributes only;
    // `folgen` follows a reparse point at the end (as the scan followed its
    // target), else the reparse point itself is opened.
    virtual Oeffnung oeffnen(std::u16string_view pfad, bool folgen, Windowseintrag& e) = 0;
};

// The state of the file at `relativ` below the root, found as the move finds
// an entry; nothing when it cannot be found so.
std::optional<Dateistand> windows_stand(Windowsdateien& dateien, const Wurzelangabe& wurzel,
                                        std::u16string_view relativ);

class Lister;
// Whether the folder holds, at any depth, a mount point: a volume mount
// point or a junction on Windows (both IO_REPARSE_TAG_MOUNT_POINT), the root
// of another mount on Linux. Moving it would carry the mount into the
// recycle bin, whose emptying is the system's. True as well when a folder
// below cannot be listed to its end.
bool einhaengung_darin(Lister& lister, std::u16string_view ordner);

// The move on Windows: the root found to be the walked folder, each entry
// found again by its exact long form and compared with the scan (its file
// id, its volume and its final path below the root's), an entry whose plain
// path is ambiguous refused, a folder with a mount point below it left where
// it is, and only the rest handed to the file operation.
PapierkorbErgebnis windows_verschieben_mit(Dateioperation& op, Windowsdateien& dateien, Lister& lister,
                                           const Verschiebeauftrag& auftrag, std::uintptr_t fenster);
