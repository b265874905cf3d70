#pragma once
// The operating-system services. Exactly one implementation is compiled per
// target (linux/, windows/); everything above this line is portable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/aufraeumen.hpp"
#include "kern/duplikate.hpp"
#include "kern/laufwerke.hpp"
#include "kern/suche.hpp"
#include "mft/satz.hpp"

// Called once at process start, before any scan.
void plattform_start();

// The folder lister of this platform.
Lister& datei_lister();
// The same for one walk of `arbeiter` workers: where the lister examines a
// huge folder with helper threads of its own (Linux), it starts no more of
// them than the walk's other workers, so none with one worker.
std::unique_ptr<Lister> datei_lister_fuer(uint64_t arbeiter);

// An environment variable when it is set and valid Unicode, as UTF-8.
std::optional<std::string> umgebung(const char* name);

// Number of processors (0 when unknown).
unsigned prozessoren();

// The current time as a Windows FILETIME.
uint64_t jetzt_filetime();

// Peak resident memory of this process in bytes (0 when unknown).
uint64_t spitzen_speicher();

// The normal walk with this platform's lister and worker count.
Ergebnis<Baum> normal_suchen(std::string_view ziel, bool unterordner, Fortschritt& fortschritt,
                             const Schutzregeln& regeln);

// The process-wide protection rules, built from the environment on first use
// (thread-safe; concurrent first callers wait for the one build).
const Schutzregeln& SCHUTZREGELN();

// The drives as the start page shows them: on Windows the drive letters, on
// Linux the mounts that hold data. Never fails; unreadable drives are left out.
std::vector<Laufwerk> laufwerke_lesen();
// A rule set built afresh from this platform's environment now.
Schutzregeln schutzregeln_der_plattform();

// The canonical form of an existing path, with every link and alias on the
// way resolved (realpath on Linux, GetFinalPathNameByHandleW on Windows), or
// none when it cannot be resolved.
std::optional<std::string> kanonischer_pfad(std::string_view pfad);

// Whether this process runs with administrator rights.
bool ist_admin();

// The process's command-line arguments as the system holds them now, the
// program path first; read afresh on every call.
std::vector<std::string> prozess_argumente();

// The arguments `main` was started with, as UTF-8: on Linux its argv; on
// Windows the command line in UTF-16 (CommandLineToArgvW), since the ANSI
// argv loses every character outside the code page.
std::vector<std::string> programm_argumente(int argc, char** argv);
// ---- the scan's target and its drive -------------------------------------------
// Whether a normalised target is a folder a scan may start at: an absolute
// path that exists and is a folder. The metadata is read with links
// followed, so a junction or symbolic link to a folder counts as that folder;
// on Windows a target whose own metadata still shows a name-surrogate
// reparse point is refused. A path where nothing is (also behind a link) is
// told apart, so that a folder scanned again after it went away is not
// mistaken for a file.
enum class Zielart { ordner, kein_ordner, fehlt };
Zielart ordner_pruefen(std::string_view ziel);

// The identity of the folder a target names, links followed as the scan
// follows them: (volume, file id), or none when it cannot be read.
std::optional<std::pair<uint64_t, uint64_t>> ordner_kennung(std::string_view ziel);
// Records the root's identity in a tree built from `ziel`, when the folder
// there now is the one that was there before the tree was built (`vorher`);
// else the tree keeps no identity and no entry of it can be moved.
void wurzel_kennzeichnen(Baum& baum, std::string_view ziel,
                         const std::optional<std::pair<uint64_t, uint64_t>>& vorher);

// The rule behind it over the attribute model (links already followed): a
// folder, and no reparse point with the name-surrogate bit.
inline bool ordner_attribute_passen(uint32_t attribute, uint32_t reparse_tag) {
    if (!(attribute & FILE_ATTRIBUTE_DIRECTORY_)) return false;
    return !((attribute & FILE_ATTRIBUTE_REPARSE_POINT_) && (reparse_tag & REPARSE_NAME_SURROGATE));
}

struct LaufwerkPlatz {
    uint64_t gesamt = 0;
    uint64_t frei = 0; // all free bytes, not only those available to the user
};
// Space of the drive holding `pfad`; zeros when it cannot be read.
LaufwerkPlatz laufwerk_platz(std::string_view pfad);

// The content of a small regular file, read without following a link and
// without blocking (a FIFO planted under the name must not hang the reader);
// nothing when the file is missing, no regular file, unreadable or larger
// than `hoechstens` bytes.
std::optional<std::string> kleine_datei_lesen(std::string_view pfad, std::size_t hoechstens);

// ---- the NTFS fast mode ------------------------------------------------------------
// The raw source of a whole NTFS volume mounted at `wurzel`: on Linux the
// device or image file under that mount (ntfs3, ntfs, or ntfs-3g's fuse),
// on Windows the volume path (\\.\C:). Nothing when there is none.
std::optional<std::string> ntfs_quelle(std::string_view wurzel);

// Whether this process may read the source itself: on Linux effective user
// id 0 or a device readable by this process; on Windows IsUserAnAdmin.
bool ntfs_lesbar(const std::string& quelle);

// Whether the fast mode runs here without an elevation prompt: on Windows
// IsUserAnAdmin; on Linux effective user id 0, or every NTFS mount's device
// readable by this process (and at least one such mount).
bool schnell_ohne_nachfrage();

// Reads the whole MFT of the source in this process: the table, or "admin",
// "laufwerk:…", "kein_ntfs", "abgebrochen" or a text of the reading method.
// The method and the worker count follow mft_wahl_aus_umgebung.
Ergebnis<MftTabelle> mft_lesen(const std::string& quelle, Fortschritt& fortschritt);

// The fast mode's options from this process's environment (QUARN_MFT,
// QUARN_MFT_THREADS) and the processor count, for both platforms' reads.
struct MftWahl;
MftWahl mft_wahl_aus_umgebung();

// The elevated helper's run: its exit code and, on Linux, the result bytes
// it sent over the pipe.
struct Helferlauf {
    int code = 1;
    std::vector<uint8_t> ergebnis;
};

// The files through which the Windows helper answers one scan: the result
// file (quarn-mft-{process id}-{scan number}.bin) and the progress file
// (.stand) in the user's temp folder, all reached through one handle of
// that folder, never by a path string. Dropping the object removes them,
// and the partial result (.teil), on every path. On Linux there are none:
// the helper answers over its pipe.
class Helferdateien {
  public:
    virtual ~Helferdateien() = default;
    // The result file's path as the helper gets it on its command line.
    virtual std::string ergebnispfad() const = 0;
    // The progress file's text, read with a bound and without blocking:
    // nothing when it is missing, no plain file or larger than the bound.
    virtual std::optional<std::string> stand_lesen() const = 0;
    // The whole result file, with the same checks and its own bound.
    virtual std::optional<std::vector<uint8_t>> ergebnis_lesen() const = 0;
    virtual void stand_loeschen() = 0;
    // The result file and the partial one.
    virtual void ergebnis_loeschen() = 0;
};

// The helper files of scan `nr`: a null pointer on Linux; on Windows the
// temp folder opened once, or an error text when it cannot be.
Ergebnis<std::shared_ptr<Helferdateien>> helferdateien_anlegen(uint64_t nr);

// Starts the helper elevated and waits for it: the run, or "abgelehnt" (the
// prompt was declined), "abgebrochen" (the cancel flag; the helper is
// stopped) or a start failure's text. On Linux the helper's progress goes
// into `fortschritt` from the pipe; on Windows the helper writes `dateien`
// and the scan's ticker reads the progress from there. `heber` is the
// elevation command before the program's path (on Linux pkexec; a test puts
// another there); `programm` the absolute path of the executable to start.
Ergebnis<Helferlauf> helfer_starten(const std::string& quelle, const std::string& programm,
                                    const std::vector<std::string>& heber, std::uintptr_t fenster,
                                    Fortschritt& fortschritt, const Helferdateien* dateien = nullptr);

// The elevation command of this platform.
std::vector<std::string> heber_standard();

// The helper process's whole life, `--mft-helfer` and its arguments: its exit
// code.
int mft_helfer(const std::vector<std::string>& argumente);

// The absolute path of the running executable, empty when unknown.
std::string programmpfad();

// ---- opening files for hashing ------------------------------------------------------
// The duplicate finder's way to the files: opens with sharing for other
// writers and deleters, never through a link at the end, never blocking on a
// FIFO or device, never recalling an offline file; only a regular file of the
// recorded size opens. The identity is (device, inode) on Linux and (volume
// serial number, file index) on Windows.
Dateizugang& hash_zugang();

// ---- the recycle bin and the desktop shell ------------------------------------------
// Declared in kern/loeschen.hpp; the platform answers them.
class Papierkorbpruefer;
struct PapierkorbErgebnis;
struct Dateistand;
struct Verschiebeauftrag;
struct Wurzelangabe;

// The recycle-bin questions of one delete check: the freedesktop trash on
// Linux (a fixed mount with a usable trash in the entry's mount; the mount
// table is read once, when the object is made), the volume's BitBucket
// settings on Windows.
std::unique_ptr<Papierkorbpruefer> papierkorb_pruefer();

// Moves a tree's entries to the recycle bin, on the calling thread. Each
// entry is first found from the root again, and one that is not the entry
// the scan recorded there (a link or another entry in its place or on its
// way) stays with "geaendert", as does everything when the root is not the
// walked folder; a folder with a mount below it stays too. `weg` is true for
// an entry that no longer exists afterwards (not found, and nothing else).
// Never deletes: on Linux the move is a rename inside one mount; on Windows
// an item the recycle bin would destroy is vetoed.
PapierkorbErgebnis papierkorb_verschieben(const Verschiebeauftrag& auftrag, std::uintptr_t fenster);

// The state of the file at `relativ` below a tree's root now, found as the
// move finds it (no link followed, no mount crossed, the root the walked
// folder); nothing when it cannot be read or found so.
std::optional<Dateistand> dateistand_lesen(const Wurzelangabe& wurzel, std::u16string_view relativ);

// Opens an existing entry with its default program; false for a path that
// no longer exists or that nothing opens.
bool shell_oeffnen(std::u16string_view pfad);
// Opens "temp" (the temp folder) or "downloads" (the Downloads folder);
// false for any other word and when the folder is unknown.
bool bekannten_ordner_oeffnen(std::string_view welcher);
// Shows the entry selected in the file manager (Linux: the file manager's
// D-Bus interface, else its parent folder opened).
bool im_dateimanager_zeigen(std::u16string_view pfad);
// One of the Windows settings pages by its key; false for any other key and
// on Linux.
bool einstellungen_oeffnen(std::string_view ziel);
// Empties the recycle bin of every drive.
bool papierkorb_entleeren(std::uintptr_t fenster);

// ---- the clean-up places ----------------------------------------------------------
// The user's temp folder, normalised (no trailing separator).
std::string temp_ordner();
// The user's Downloads folder, or none (Linux: also none when it is the home
// folder or does not exist).
std::optional<std::string> downloads_ordner();
// The recycle bin's size and item count over all drives; none when unknown.
std::optional<PapierkorbStand> papierkorb_stand();
// The size of a file found by a directory search (Windows), none when missing.
std::optional<uint64_t> dateigroesse_finden(const std::string& pfad);
uint64_t ruhezustand_groesse();
// Page file plus swap file on Windows; the swap files on Linux.
uint64_t auslagerung_groesse();
bool windows_old_da();
// "C:" and the like on Windows; "/" on Linux.
std::string systemlaufwerk();
// The temp clean-up's move: `papierkorb_verschieben` of the entries. On
// Linux, where a file in use is not locked, each entry is checked just
// before its move and one that may no longer move (young again, another
// owner's entry at or below it, holding a socket or a mount) stays.
PapierkorbErgebnis temp_verschieben(const Verschiebeauftrag& auftrag, uint64_t grenze,
                                    std::uintptr_t fenster);
// What decides whether the temp folder gives up anything (see Templage).
Templage temp_lage(const std::string& ordner);
// The clean-up bodies' world made of the services above; `fenster` owns the
// shell's dialogs of the move.
AufraeumWelt aufraeum_welt(std::uintptr_t fenster);
