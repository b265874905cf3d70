#pragma once
// Protection reasons: why an entry must not go to the recycle bin.
//
// Rules are matched exactly against single paths; reasons reach deeper nodes
// only by passing down from parent to child while a tree is finished. Both
// path rule sets are compiled everywhere, so the Windows tables are tested
// natively on Linux with an injected environment.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"

enum Schutzgrund : uint8_t {
    SCHUTZ_KEINER = 0,
    SCHUTZ_WINDOWS = 1,
    SCHUTZ_PROGRAMM = 2,
    SCHUTZ_SYSTEM = 3,
    SCHUTZ_SPIEL = 4,
    SCHUTZ_GRUNDORDNER = 5,
    SCHUTZ_MORVEK = 6,
    SCHUTZ_WINDOWSRESTE = 7,
    SCHUTZ_VERWEIS = 8,
    SCHUTZ_NICHT = 255,
};

// Whether a reason passes down to everything below its node: {1, 2, 3, 4, 6, 7}.
constexpr bool gibt_weiter(uint8_t g) {
    return g != 0 && g < 8 && g != SCHUTZ_GRUNDORDNER;
}

// The stronger of two stored reasons: one that passes down beats a base
// folder, which beats none; of two that pass down the first is kept.
constexpr uint8_t staerkerer_grund(uint8_t a, uint8_t b) {
    if (gibt_weiter(a)) return a;
    if (gibt_weiter(b)) return b;
    return a != 0 ? a : b;
}

struct Schutzregel {
    std::string pfad; // in the form of `regelpfad_normalisieren`, never empty
    uint8_t grund = 0;
};

// An environment: the value of a variable as raw UTF-8 bytes, or none when
// unset. Whether a value counts (valid, not blank) is decided by the builder.
using Umgebungsquelle = std::function<std::optional<std::string>(const char* name)>;

struct Schutzregeln {
    std::vector<Schutzregel> regeln; // the first exact match wins
    unsigned max_tiefe = 0;          // most non-empty components of any rule path
    Pfadregeln pfadregeln = PFADREGELN;
    // The mount roots of the system (Linux). Mounts come and go while the
    // program runs, so the marking asks once per finished tree, never caches.
    // Unset in the empty rule set: then only "/" counts as a mount root.
    std::function<std::vector<std::string>()> einhaengepunkte;
    // Further paths under which a scanned root is the same folder: its
    // canonical path (links resolved), and on Linux the folder's path in
    // another mount of its file system when it lies in a bind mount. A link
    // or alias above the scanned folder must not hide the protection of what
    // it leads to; unset means the root is taken as given.
    std::function<std::vector<std::string>(std::string_view wurzel)> wurzelformen;
};

struct Schutzname {
    std::string_view name; // lower case
    uint8_t grund;
};

// Names directly under a drive root.
extern const std::span<const Schutzname> WURZEL_NAMEN;
// Names of game-library and app folders, compared with a whole name.
extern const std::span<const Schutzname> SPIEL_ORDNER;
// Prefixes of the registry-hive files of user profiles (lower case).
extern const std::span<const std::string_view> HIVE_PRAEFIXE;

// Lookups in the tables; `name` must already be lower-cased.
uint8_t wurzelname_grund(std::string_view name); // WURZEL_NAMEN, else 3 for "$…", else 0
uint8_t spielordner_grund(std::string_view name);
bool ist_hive_name(std::string_view name);

// The comparable form of a path. Windows: trimmed, slashes turned into
// backslashes, lower-cased, one leading \\?\ removed, trailing backslashes
// removed. Linux: trimmed, runs of slashes made one, trailing slashes removed
// (a lone "/" stays); case is kept, because Linux names are case-sensitive.
std::string regelpfad_normalisieren(std::string_view pfad, Pfadregeln r = PFADREGELN);

// Number of non-empty components of a path in comparable form.
unsigned pfad_tiefe(std::string_view normalisiert, Pfadregeln r = PFADREGELN);

// Appends one rule for a subfolder of a base folder: nothing without a base,
// the base itself for an empty subfolder, else base, separator, subfolder.
void schutzregel_anfuegen(std::vector<Schutzregel>& regeln, const std::optional<std::string>& basis,
                          std::string_view unterordner, uint8_t grund, Pfadregeln r = PFADREGELN);

// Normalises every rule path, drops the empty ones (keeping the order) and
// sets `max_tiefe`.
void schutzregeln_ordnen(Schutzregeln& regeln);

// Further paths under which a folder is the same folder (its canonical
// path, on Linux its path in another mount of its file system): see
// `Schutzregeln::wurzelformen`.
using Pfadformen = std::function<std::vector<std::string>(std::string_view pfad)>;
// Follows every rule with rules of the same reason for the other forms of
// its path: a variable that names a folder through a link or with ".."
// must not leave the folder itself unprotected when it is scanned by its
// real path. Before `schutzregeln_ordnen`.
void schutzregeln_formen_anfuegen(std::vector<Schutzregel>& regeln, const Pfadformen& formen, Pfadregeln r);

// The reason (0..7) of one folder or file by its full path. For one-off
// checks: it asks for the mount roots on every call.
uint8_t schutzgrund_fuer_pfad(const Schutzregeln& regeln, std::string_view pfad);

// ---- the rule sets -----------------------------------------------------------
// One builder per platform, `schutzregeln_<platform>`, each a pure function
// of injected sources in kern/schutzregeln_<platform>.cpp; the platform layer
// feeds it the real sources in plattform/<platform>/schutzregeln.cpp
// (`schutzregeln_der_plattform`).

// The Windows rule set from an environment (SystemRoot, windir, ProgramFiles,
// ProgramFiles(x86), ProgramW6432, ProgramData, USERPROFILE, LOCALAPPDATA,
// APPDATA). No error: a variable that is unset, blank or not valid Unicode
// leaves out its rules.
// `bekannte` are the user's known folders as the system names them (they may
// lie elsewhere than below USERPROFILE), each a base folder; `formen` gives
// every rule path's other forms.
Schutzregeln schutzregeln_windows(const Umgebungsquelle& umgebung,
                                  const std::vector<std::string>& bekannte = {},
                                  const Pfadformen& formen = nullptr);

// What the Linux rule set is built from, each source injectable.
struct Linuxquellen {
    Umgebungsquelle umgebung; // HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME
    // The home folder from the password database, asked only when HOME does not count.
    std::function<std::optional<std::string>()> passwort_heim;
    // Reads a whole file (user-dirs.dirs), or none.
    std::function<std::optional<std::string>(const std::string& pfad)> datei_lesen;
    std::function<std::vector<std::string>()> einhaengepunkte;
    std::function<std::vector<std::string>(std::string_view)> wurzelformen;
};
Schutzregeln schutzregeln_linux(const Linuxquellen& quellen);

// The XDG user folders of a user-dirs.dirs text, by key (XDG_DESKTOP_DIR …)
// with $HOME replaced; entries that are neither absolute nor below $HOME are
// left out.
std::vector<std::pair<std::string, std::string>> user_dirs_lesen(std::string_view text,
                                                                 std::string_view heim);

// The marking step of the tree finishing: every node's `schutzgrund` and the
// `ENTHAELT` marks, in one pass down and one pass back.
void schutz_markieren(Baum& baum, const Schutzregeln& regeln);
// Its pass down alone: every `schutzgrund` set and every `ENTHAELT` cleared;
// `tiefe` gets each node's depth (the root 0), 255 for 255 and deeper. The
// finishing step sets the marks in its own pass back, with the totals.
void schutzgruende_setzen(Baum& baum, const Schutzregeln& regeln, Feld<uint8_t>& tiefe);
// The same pass as the finishing takes it: every node's `schutzgrund` holds,
// on entry, `schutz_namensgrund` of the node, so the pass need not read the
// names of nodes deeper than the rules reach. `tiefste` is the deepest depth
// `tiefe` holds on entry; 255 when it holds none (or some node lies 255 deep
// or deeper): then every node is done, `tiefe` filled as above, and the
// answer is 255. Below 255 the pass sets the reasons of the nodes within the
// rules' reach alone and answers the deepest depth it covered. Below that a
// node's reason is its parent's where that passes down, else the name's,
// which the caller sets depth by depth.
unsigned schutzgruende_im_abschluss_setzen(Baum& baum, const Schutzregeln& regeln, Feld<uint8_t>& tiefe,
                                           unsigned tiefste);
// What a node's name alone may give it, whatever its place: a file's reason
// as a registry hive, a folder's as a game folder; 0 for none.
uint8_t schutz_namensgrund(const Knoten& knoten, std::u16string_view name);
// The mark a node passes to its parent in the pass back.
inline bool enthaelt_geschuetztes(const Knoten& k) {
    return k.schutzgrund != 0 || (k.flags & ENTHAELT);
}

// The reason that applies to a node (1..8), or 255 for none.
uint8_t schutz_fuer_knoten(const Feld<Knoten>& knoten, uint32_t id);

// "windows" … "verweis"; the empty text for 0, 255 and any other value.
std::string_view schutzgrund_name(uint8_t grund);
