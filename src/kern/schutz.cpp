#include "kern/schutz.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_map>

#include "kern/klein.hpp"
#include "kern/text.hpp"

namespace {

constexpr Schutzname WURZEL_TABELLE[] = {
    {"$recycle.bin", 3},
    {"system volume information", 3},
    {"recovery", 3},
    {"boot", 3},
    {"efi", 3},
    {"config.msi", 3},
    {"$winreagent", 7},
    {"$windows.~bt", 7},
    {"$windows.~ws", 7},
    {"$sysreset", 7},
    {"$getcurrent", 7},
    {"windows.old", 7},
    {"windows10upgrade", 7},
    {"esd", 7},
    {"msocache", 2},
    {"onedrivetemp", 3},
    {"users", 5},
    {"dumpstack.log.tmp", 3},
    {"dumpstack.log", 3},
    {"pagefile.sys", 3},
    {"hiberfil.sys", 3},
    {"swapfile.sys", 3},
    {"bootmgr", 3},
    {"bootnxt", 3},
    {"bootsect.bak", 3},
};

constexpr Schutzname SPIEL_TABELLE[] = {
    {"steamapps", 4}, {"windowsapps", 2},           {"xboxgames", 4},  {"epic games", 4}, {"gog games", 4},
    {"ea games", 4},  {"ubisoft game launcher", 4}, {"battle.net", 4}, {"riot games", 4}, {"wpsystem", 2},
};

constexpr std::string_view HIVE_TABELLE[] = {"ntuser.", "usrclass.dat"};

// A mounted Windows partition seen from Linux has no environment that names
// its system folders; the standard ones directly under its root keep the
// protection the Windows build gives them through SystemRoot and ProgramFiles.
constexpr Schutzname WINDOWS_ORDNER_AN_WURZEL[] = {
    {"windows", 1},
    {"program files", 2},
    {"program files (x86)", 2},
    {"programdata", 2},
};

uint8_t in_tabelle(std::span<const Schutzname> t, std::string_view name) {
    for (const Schutzname& e : t)
        if (e.name == name) return e.grund;
    return 0;
}

// First units that can begin a lower-cased table name. A name starting with
// any other ASCII unit cannot match, so it is never lower-cased at all (the
// common case for millions of files); non-ASCII units always take the full path.
struct Anfangsfilter {
    std::array<bool, 128> hive{}, spiel{};
    Anfangsfilter() {
        auto setzen = [](std::array<bool, 128>& f, char c) {
            f[static_cast<unsigned char>(c)] = true;
            if (c >= 'a' && c <= 'z') f[static_cast<unsigned char>(c - 32)] = true;
        };
        for (std::string_view p : HIVE_TABELLE)
            setzen(hive, p[0]);
        for (const Schutzname& e : SPIEL_TABELLE)
            setzen(spiel, e.name[0]);
    }
};
const Anfangsfilter FILTER;

bool kann_passen(const std::array<bool, 128>& f, std::u16string_view name) {
    return !name.empty() && (name[0] >= 128 || f[name[0]]);
}

bool beginnt_mit(std::string_view s, std::string_view v) {
    return s.size() >= v.size() && s.substr(0, v.size()) == v;
}

char trennzeichen(Pfadregeln r) {
    return r == Pfadregeln::windows ? '\\' : '/';
}

void normalisieren_in(std::string_view pfad, Pfadregeln r, std::string& aus) {
    aus.clear();
    std::string_view t = leerraum_trimmen(pfad);
    if (r == Pfadregeln::windows) {
        klein_anhaengen(t, aus);
        std::replace(aus.begin(), aus.end(), '/', '\\');
        if (beginnt_mit(aus, "\\\\?\\")) aus.erase(0, 4);
        while (!aus.empty() && aus.back() == '\\')
            aus.pop_back();
        return;
    }
    // Linux: "//usr/" is /usr; the case of a name is part of the name.
    for (char c : t)
        if (c != '/' || aus.empty() || aus.back() != '/') aus.push_back(c);
    while (aus.size() > 1 && aus.back() == '/')
        aus.pop_back();
}

// A trash folder of the freedesktop.org layout directly under a mount root.
bool ist_papierkorb_name(std::string_view n) {
    if (n == ".Trash") return true;
    if (!beginnt_mit(n, ".Trash-") || n.size() == 7) return false;
    return std::all_of(n.begin() + 7, n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Everything the rule matching needs for one marking (or one lookup),
// computed once: the exact-match index and, on Linux, the mount roots.
struct Lage {
    const Schutzregeln& r;
    char trenner;
    std::unordered_map<std::string_view, uint8_t> exakt;
    std::vector<std::string> wurzeln; // normalised, sorted; "/" always among them (Linux)

    explicit Lage(const Schutzregeln& regeln) : r(regeln), trenner(trennzeichen(regeln.pfadregeln)) {
        exakt.reserve(r.regeln.size() * 2);
        for (const Schutzregel& s : r.regeln)
            exakt.emplace(s.pfad, s.grund); // emplace keeps the first
        if (r.pfadregeln == Pfadregeln::linux) {
            std::string n;
            if (r.einhaengepunkte)
                for (const std::string& w : r.einhaengepunkte()) {
                    normalisieren_in(w, Pfadregeln::linux, n);
                    if (!n.empty()) wurzeln.push_back(n);
                }
            wurzeln.push_back("/");
            std::sort(wurzeln.begin(), wurzeln.end());
            wurzeln.erase(std::unique(wurzeln.begin(), wurzeln.end()), wurzeln.end());
        }
    }

    bool ist_wurzel(std::string_view p) const {
        return r.pfadregeln == Pfadregeln::linux && std::binary_search(wurzeln.begin(), wurzeln.end(), p);
    }

    // The reason of a path already in comparable form.
    uint8_t grund(std::string_view p) const {
        if (!exakt.empty()) {
            auto it = exakt.find(p);
            if (it != exakt.end()) return it->second;
        }
        return r.pfadregeln == Pfadregeln::windows ? grund_windows(p) : grund_linux(p);
    }

    static uint8_t grund_windows(std::string_view p) {
        // components: the non-empty parts between backslashes
        std::string_view teile[3];
        std::size_t anzahl = 0;
        std::string_view letztes;
        for (std::size_t i = 0; i <= p.size();) {
            std::size_t j = p.find('\\', i);
            if (j == std::string_view::npos) j = p.size();
            if (j > i) {
                if (anzahl < 3) teile[anzahl] = p.substr(i, j - i);
                ++anzahl;
                letztes = p.substr(i, j - i);
            }
            i = j + 1;
        }
        if (anzahl == 0) return 0;
        if (anzahl == 2 && teile[0].back() == ':') {
            uint8_t g = wurzelname_grund(teile[1]);
            if (g) return g;
        } else if (anzahl == 1 && teile[0].back() == ':') {
            return SCHUTZ_GRUNDORDNER;
        }
        return spielordner_grund(letztes);
    }

    uint8_t grund_linux(std::string_view p) const {
        if (p.empty()) return 0;
        if (p == "/") return SCHUTZ_GRUNDORDNER;
        std::size_t s = p.rfind('/');
        std::string_view name = s == std::string_view::npos ? p : p.substr(s + 1);
        std::string_view eltern =
            s == std::string_view::npos ? std::string_view{} : (s == 0 ? p.substr(0, 1) : p.substr(0, s));
        uint8_t g = 0;
        if (!eltern.empty() && ist_wurzel(eltern)) {
            if (name == "lost+found" || ist_papierkorb_name(name)) return SCHUTZ_SYSTEM;
            if (eltern != "/") {
                std::string n = klein(name);
                g = wurzelname_grund(n);
                if (!g) g = in_tabelle(WINDOWS_ORDNER_AN_WURZEL, n);
                if (gibt_weiter(g)) return g;
            }
        }
        if (ist_wurzel(p)) return SCHUTZ_GRUNDORDNER;
        if (g) return g;
        if (name.empty() ||
            (static_cast<unsigned char>(name[0]) < 128 && !FILTER.spiel[static_cast<unsigned char>(name[0])]))
            return 0;
        return spielordner_grund(klein(name));
    }
};

// The text form of a tree's path in which rules are compared: the exact
// bytes on Linux (a name that is not UTF-8 must not turn into another name),
// text with U+FFFD for unpaired surrogates on Windows.
void pfadtext_anhaengen(std::u16string_view einheiten, Pfadregeln r, std::string& ziel) {
    if (r == Pfadregeln::linux)
        utf16_zu_bytes_anhaengen(einheiten, ziel);
    else
        utf16_zu_text_anhaengen(einheiten, ziel);
}

// The root's reason: that of the first prefix whose reason passes down, else
// that of the whole path when it has one (a base folder), else none.
uint8_t wurzelgrund(const Lage& lage, std::string_view norm) {
    Pfadregeln r = lage.r.pfadregeln;
    std::string teil;
    uint8_t g = 0;
    for (std::size_t i = 0;; ++i) {
        bool ende = i >= norm.size();
        if (!ende && norm[i] != lage.trenner) continue;
        std::string_view praefix = norm.substr(0, i);
        if (r == Pfadregeln::linux && i == 0) {
            if (ende) break; // empty path
            praefix = "/";
        }
        normalisieren_in(praefix, r, teil);
        g = lage.grund(teil);
        if (gibt_weiter(g) || ende) break;
    }
    return g;
}

// The first i in [von, n) with t[i] <= grenze, else n: a block of 64 at a
// time, which the compiler turns into a few vector compares.
std::size_t naechste_flache(const uint8_t* t, std::size_t von, std::size_t n, unsigned grenze) {
    constexpr std::size_t BLOCK = 64;
    std::size_t i = von;
    for (; i < n && i % BLOCK != 0; ++i)
        if (t[i] <= grenze) return i;
    for (; i + BLOCK <= n; i += BLOCK) {
        bool eine = false;
        for (std::size_t j = 0; j < BLOCK; ++j)
            eine |= t[i + j] <= grenze;
        if (eine) break;
    }
    for (; i < n; ++i)
        if (t[i] <= grenze) return i;
    return n;
}

struct Wurzelform {
    std::string roh; // the root path as the node paths are built from it
    unsigned tiefe;  // non-empty components of its comparable form
};

} // namespace

const std::span<const Schutzname> WURZEL_NAMEN{WURZEL_TABELLE};
const std::span<const Schutzname> SPIEL_ORDNER{SPIEL_TABELLE};
const std::span<const std::string_view> HIVE_PRAEFIXE{HIVE_TABELLE};

uint8_t wurzelname_grund(std::string_view name) {
    uint8_t g = in_tabelle(WURZEL_NAMEN, name);
    if (g) return g;
    return (!name.empty() && name[0] == '$') ? SCHUTZ_SYSTEM : 0;
}

uint8_t spielordner_grund(std::string_view name) {
    return in_tabelle(SPIEL_ORDNER, name);
}

bool ist_hive_name(std::string_view name) {
    for (std::string_view p : HIVE_PRAEFIXE)
        if (beginnt_mit(name, p)) return true;
    return false;
}

std::string regelpfad_normalisieren(std::string_view pfad, Pfadregeln r) {
    std::string aus;
    normalisieren_in(pfad, r, aus);
    return aus;
}

unsigned pfad_tiefe(std::string_view p, Pfadregeln r) {
    char t = trennzeichen(r);
    unsigned n = 0;
    bool in_teil = false;
    for (char c : p) {
        if (c == t)
            in_teil = false;
        else if (!in_teil) {
            in_teil = true;
            ++n;
        }
    }
    return n;
}

void schutzregel_anfuegen(std::vector<Schutzregel>& regeln, const std::optional<std::string>& basis,
                          std::string_view unterordner, uint8_t grund, Pfadregeln r) {
    if (!basis) return;
    if (unterordner.empty()) {
        regeln.push_back({*basis, grund});
        return;
    }
    // The base is trimmed and joined with one separator: "C:\Users\anna " and
    // "C:\" would otherwise give "…anna \Desktop" and "C:\\Desktop", paths
    // that no node ever has, and the subfolder would go unprotected.
    const char t = trennzeichen(r);
    std::string p(leerraum_trimmen(*basis));
    while (!p.empty() && (p.back() == t || (r == Pfadregeln::windows && p.back() == '/')))
        p.pop_back();
    p.push_back(t);
    p.append(unterordner);
    regeln.push_back({std::move(p), grund});
}

void schutzregeln_ordnen(Schutzregeln& s) {
    std::vector<Schutzregel> fertig;
    fertig.reserve(s.regeln.size());
    s.max_tiefe = 0;
    for (Schutzregel& regel : s.regeln) {
        std::string n = regelpfad_normalisieren(regel.pfad, s.pfadregeln);
        if (n.empty()) continue;
        s.max_tiefe = std::max(s.max_tiefe, pfad_tiefe(n, s.pfadregeln));
        fertig.push_back({std::move(n), regel.grund});
    }
    s.regeln = std::move(fertig);
}

void schutzregeln_formen_anfuegen(std::vector<Schutzregel>& regeln, const Pfadformen& formen, Pfadregeln r) {
    if (!formen) return;
    std::vector<Schutzregel> z;
    z.reserve(regeln.size() * 2);
    for (Schutzregel& s : regeln) {
        const std::string eigen = regelpfad_normalisieren(s.pfad, r);
        std::vector<std::string> andere = formen(s.pfad);
        z.push_back(std::move(s));
        for (std::string& f : andere)
            if (regelpfad_normalisieren(f, r) != eigen) z.push_back({std::move(f), z.back().grund});
    }
    regeln = std::move(z);
}

uint8_t schutzgrund_fuer_pfad(const Schutzregeln& regeln, std::string_view pfad) {
    Lage lage(regeln);
    return lage.grund(regelpfad_normalisieren(pfad, regeln.pfadregeln));
}

void schutz_markieren(Baum& b, const Schutzregeln& regeln) {
    Feld<uint8_t> tiefe;
    schutzgruende_setzen(b, regeln, tiefe);
    tiefe = Feld<uint8_t>();
    Knoten* k = b.knoten.data();
    for (std::size_t i = b.knoten.size(); i-- > 1;)
        if (enthaelt_geschuetztes(k[i])) k[k[i].eltern].flags |= ENTHAELT;
}

uint8_t schutz_namensgrund(const Knoten& c, std::u16string_view name) {
    if (c.flags & ORDNER) return kann_passen(FILTER.spiel, name) ? spielordner_grund(klein_utf16(name)) : 0;
    return kann_passen(FILTER.hive, name) && ist_hive_name(klein_utf16(name)) ? SCHUTZ_SYSTEM : 0;
}

namespace {

// One pass down over a tree: the root in each of its forms, the nodes that
// are mount roots, the depth to which full paths are compared, and buffers
// reused from node to node.
class Schutzdurchgang {
  public:
    Schutzdurchgang(Baum& b, const Schutzregeln& regeln)
        : b_(b), k_(b.knoten.data()), pr_(regeln.pfadregeln), linux_(pr_ == Pfadregeln::linux),
          trenner_(trenner_von(pr_)), lage_(regeln), grenze_(std::max(regeln.max_tiefe, 2u)) {
        wurzelformen_sammeln(regeln);
        wurzel_setzen();
    }

    // Deeper than this no node is compared by its full path, no file lies
    // directly below a mount root found here, and (Windows) no file sits at
    // depth 2: a node's reason is its parent's passing one or its name's.
    unsigned flache_tiefe() const {
        unsigned kleinste = UINT_MAX;
        for (const Wurzelform& f : formen_)
            kleinste = std::min(kleinste, f.tiefe);
        return std::min(255u, grenze_ - std::min(kleinste, grenze_));
    }

    // Node i (not the root) at depth d: its parent's reason where that passes
    // down, else its own. `namensgrund(knoten, i)` is asked only then.
    template <class Namensgrund> void setzen(std::size_t i, uint8_t d, Namensgrund namensgrund) {
        Knoten& c = k_[i];
        const Knoten& eltern = k_[c.eltern];
        c.flags &= static_cast<uint16_t>(~ENTHAELT);
        if (gibt_weiter(eltern.schutzgrund))
            c.schutzgrund = eltern.schutzgrund;
        else
            c.schutzgrund =
                eigener_grund(static_cast<uint32_t>(i), d, namensgrund(c, static_cast<uint32_t>(i)));
    }

  private:
    // The root as given and, where it differs, as the system resolves it:
    // every reason is computed on both and the stronger one is kept.
    void wurzelformen_sammeln(const Schutzregeln& regeln) {
        std::string roh;
        pfadtext_anhaengen(b_.wurzelpfad, pr_, roh);
        normalisieren_in(roh, pr_, norm_);
        formen_.push_back({roh, pfad_tiefe(norm_, pr_)});
        std::vector<std::string> gesehen{norm_};
        if (!regeln.wurzelformen) return;
        for (std::string& form : regeln.wurzelformen(roh)) {
            normalisieren_in(form, pr_, norm_);
            if (norm_.empty() || std::find(gesehen.begin(), gesehen.end(), norm_) != gesehen.end()) continue;
            gesehen.push_back(norm_);
            formen_.push_back({std::move(form), pfad_tiefe(norm_, pr_)});
        }
    }

    // The root's reason; on Linux also whether it is a mount root, and how
    // deep the mount roots inside the tree lie. Files directly below a mount
    // root are looked up like files directly under a drive root, so a mount
    // root inside the scanned tree must lie within the depth at which full
    // paths are compared, and so must its entries.
    void wurzel_setzen() {
        uint8_t g = 0;
        for (const Wurzelform& f : formen_) {
            normalisieren_in(f.roh, pr_, norm_);
            g = staerkerer_grund(g, wurzelgrund(lage_, norm_));
            if (!linux_) continue;
            if (lage_.ist_wurzel(norm_) && wurzel_ids_.empty()) wurzel_ids_.push_back(0);
            for (const std::string& w : lage_.wurzeln) {
                bool darunter = norm_ == "/" || w == norm_ ||
                                (w.size() > norm_.size() && beginnt_mit(w, norm_) && w[norm_.size()] == '/');
                if (darunter) grenze_ = std::max(grenze_, pfad_tiefe(w, pr_) + 1);
            }
        }
        k_[0].schutzgrund = g;
        k_[0].flags &= static_cast<uint16_t>(~ENTHAELT);
    }

    // A node whose parent passes nothing down: by its full path where some
    // root form brings it within the compared depth, by its name otherwise.
    uint8_t eigener_grund(uint32_t i, uint8_t d, uint8_t namensgrund) {
        const bool ordner = k_[i].flags & ORDNER;
        bool voller_pfad = false, nur_name = false;
        if (ordner) {
            for (const Wurzelform& f : formen_)
                (f.tiefe + d <= grenze_ ? voller_pfad : nur_name) = true;
        } else if (namensgrund != 0) {
            return SCHUTZ_SYSTEM;
        } else if (linux_) {
            voller_pfad =
                std::find(wurzel_ids_.begin(), wurzel_ids_.end(), k_[i].eltern) != wurzel_ids_.end();
        } else {
            for (const Wurzelform& f : formen_)
                voller_pfad |= f.tiefe + d == 2;
        }
        uint8_t g = voller_pfad ? pfadgrund(i, d, ordner) : 0;
        return nur_name ? staerkerer_grund(g, namensgrund) : g;
    }

    // The stronger reason of the node's full paths under the root forms that
    // compare it; a folder that is a mount root is remembered as one.
    uint8_t pfadgrund(uint32_t i, uint8_t d, bool ordner) {
        kette_.clear();
        for (uint32_t j = i; j != 0; j = k_[j].eltern)
            kette_.push_back(j);
        uint8_t g = 0;
        bool ist_einhaengepunkt = false;
        for (const Wurzelform& f : formen_) {
            if (ordner && f.tiefe + d > grenze_) continue;
            if (!ordner && !linux_ && f.tiefe + d != 2) continue;
            pfad_ = f.roh;
            for (std::size_t m = kette_.size(); m-- > 0;) {
                if (pfad_.empty() || pfad_.back() != static_cast<char>(trenner_))
                    pfad_.push_back(static_cast<char>(trenner_));
                pfadtext_anhaengen(b_.name_von(kette_[m]), pr_, pfad_);
            }
            normalisieren_in(pfad_, pr_, norm_);
            g = staerkerer_grund(g, lage_.grund(norm_));
            ist_einhaengepunkt |= ordner && lage_.ist_wurzel(norm_);
        }
        // A link is never listed, so no file lies below it.
        if (ist_einhaengepunkt && !(k_[i].flags & VERWEIS)) wurzel_ids_.push_back(i);
        return g;
    }

    Baum& b_;
    Knoten* k_;
    const Pfadregeln pr_;
    const bool linux_;
    const char16_t trenner_;
    const Lage lage_;
    unsigned grenze_; // the deepest depth compared by full path, raised by mount roots below the root
    std::vector<Wurzelform> formen_;
    std::vector<uint32_t> wurzel_ids_; // the nodes that are mount roots (Linux)
    std::vector<uint32_t> kette_;      // the node's ancestors, reused
    std::string pfad_, norm_;          // a full path and its comparable form, reused
};

// Every node in order, each depth one more than its parent's (255 stays 255).
template <class Namensgrund>
void alle_setzen(Schutzdurchgang& gang, const Baum& b, Feld<uint8_t>& tiefe, Namensgrund namensgrund) {
    const std::size_t n = b.knoten.size();
    tiefe.clear();
    tiefe.resize(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
        const uint8_t dp = tiefe[b.knoten[i].eltern];
        const uint8_t d = dp == 255 ? 255 : static_cast<uint8_t>(dp + 1);
        tiefe[i] = d;
        gang.setzen(i, d, namensgrund);
    }
}

// The nodes within the rules' reach alone, by the depths given. A node
// beyond the reach is not even looked at: the depths alone are read, not
// the nodes' cache lines, and many at once.
void bis_flach_setzen(Schutzdurchgang& gang, std::size_t n, const Feld<uint8_t>& tiefe, unsigned flach) {
    for (std::size_t i = 1; i < n; ++i) {
        if (tiefe[i] > flach) {
            i = naechste_flache(tiefe.data(), i, n, flach);
            if (i == n) break;
        }
        gang.setzen(i, tiefe[i], [](const Knoten& c, uint32_t) { return c.schutzgrund; });
    }
}

} // namespace

void schutzgruende_setzen(Baum& b, const Schutzregeln& regeln, Feld<uint8_t>& tiefe) {
    if (b.knoten.empty()) return;
    Schutzdurchgang gang(b, regeln);
    alle_setzen(gang, b, tiefe,
                [&b](const Knoten& c, uint32_t i) { return schutz_namensgrund(c, b.name_von(i)); });
}

unsigned schutzgruende_im_abschluss_setzen(Baum& b, const Schutzregeln& regeln, Feld<uint8_t>& tiefe,
                                           unsigned tiefste) {
    const std::size_t n = b.knoten.size();
    if (n == 0) return 255;
    Schutzdurchgang gang(b, regeln);
    if (tiefste >= 255) {
        alle_setzen(gang, b, tiefe, [](const Knoten& c, uint32_t) { return c.schutzgrund; });
        return 255;
    }
    const unsigned flach = gang.flache_tiefe();
    bis_flach_setzen(gang, n, tiefe, flach);
    return flach;
}

uint8_t schutz_fuer_knoten(const Feld<Knoten>& knoten, uint32_t id) {
    if (id == 0) return SCHUTZ_GRUNDORDNER;
    const Knoten& k = knoten[id];
    if (k.schutzgrund >= 1 && k.schutzgrund <= 8) return k.schutzgrund;
    if (k.flags & VERWEIS) return SCHUTZ_VERWEIS;
    if (!(k.flags & ENTHAELT)) return SCHUTZ_NICHT;
    // Children of a folder are tested before anything deeper.
    std::vector<uint32_t> stapel{id};
    while (!stapel.empty()) {
        uint32_t o = stapel.back();
        stapel.pop_back();
        for (uint32_t c = knoten[o].erstes_kind; c != KEIN; c = knoten[c].naechster) {
            if (knoten[c].schutzgrund != 0) return knoten[c].schutzgrund;
            stapel.push_back(c);
        }
    }
    // Marked but nothing found: a tree changed behind its marks; stay safe.
    return SCHUTZ_SYSTEM;
}

std::string_view schutzgrund_name(uint8_t g) {
    static constexpr std::string_view namen[] = {
        "", "windows", "programm", "system", "spiel", "grundordner", "morvek", "windowsreste", "verweis"};
    return g <= 8 ? namen[g] : std::string_view{};
}
