#pragma once
// The clean-up places and the temp clean-up over an injected world: each
// platform fills an `AufraeumWelt` with its own services, the tests a fake
// one, so the order of the steps and every fallback to zero is one code.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"

struct PapierkorbStand {
    uint64_t groesse = 0;
    uint64_t anzahl = 0;
};

struct AufraeumOrte {
    PapierkorbStand papierkorb;
    struct {
        std::string pfad;
        uint64_t gesamt = 0, alt = 0, anzahl = 0;
    } temp;
    struct {
        std::optional<std::string> pfad;
        uint64_t groesse = 0, dateien = 0;
    } downloads;
    uint64_t ruhezustand = 0;
    uint64_t auslagerung = 0;
    bool windows_old = false;
    std::string laufwerk;
};

struct TempErgebnis {
    uint64_t groesse = 0;
    uint64_t anzahl = 0;
    uint64_t uebrig = 0;
};

// What the two bodies ask of the system.
struct AufraeumWelt {
    std::function<std::string()> temp_ordner;
    std::function<std::optional<std::string>()> downloads_ordner;
    // The normal walk with subfolders and the empty rule set.
    std::function<Ergebnis<Baum>(const std::string& ordner)> suchen;
    // None when the query fails.
    std::function<std::optional<PapierkorbStand>()> papierkorb;
    std::function<uint64_t()> ruhezustand;
    std::function<uint64_t()> auslagerung;
    std::function<bool()> windows_old;
    std::function<std::string()> laufwerk;
    std::function<uint64_t()> jetzt; // FILETIME
    // Moves the entries to the recycle bin and answers, per path, whether it
    // is gone afterwards. `grenze` is the age limit the selection used: a
    // platform whose files are not locked while in use checks each entry
    // against it again just before its move, and leaves a younger one.
    std::function<std::vector<bool>(const std::vector<std::string>& pfade, uint64_t grenze)> verschieben;
};

AufraeumOrte aufraeumorte_ermitteln(const AufraeumWelt& welt);
Ergebnis<TempErgebnis> temp_leeren_ausfuehren(const AufraeumWelt& welt);

std::string aufraeumorte_als_json(const AufraeumOrte& orte);
std::string temp_ergebnis_als_json(const TempErgebnis& e);

// ---- pure rules of the platforms, tested everywhere -------------------------------

// Windows: the system drive from SystemDrive, "C:" when unset or not valid text.
std::string systemlaufwerk_aus(const std::optional<std::string>& system_drive);
// Windows: the recycle bin's signed numbers, each raised to 0 when negative.
PapierkorbStand papierkorb_klemmen(int64_t groesse, int64_t anzahl);

// Linux: the temp folder is TMPDIR when it is an absolute path, else /tmp.
std::string temp_ordner_aus(const std::optional<std::string>& tmpdir);
// Linux: the download folder as user-dirs.dirs names it, none when unset,
// or when it is the home folder itself. Whether it exists is the caller's.
std::optional<std::string> downloads_aus(const std::optional<std::string>& user_dirs_text,
                                         std::string_view heim);
// Linux: the swap files (type "file") of a /proc/swaps text; partitions and
// zram are no file that could be won back. `bytes` is the swap area's size
// as the kernel reports it; a file removed while in use is `geloescht`, and
// its name may by now belong to another file.
struct SwapDatei {
    std::string pfad;
    uint64_t bytes = 0;
    bool geloescht = false;
};
std::vector<SwapDatei> swap_dateien_aus(std::string_view swaps);
