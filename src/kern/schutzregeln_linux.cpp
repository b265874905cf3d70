// The Linux rule set: the system tree, the home folder and its XDG folders.
// Every source is injected, so the builder is tested without touching the
// real environment; the platform layer passes the real ones.
#include "kern/schutz.hpp"
#include "kern/text.hpp"

namespace {

constexpr Pfadregeln L = Pfadregeln::linux;

// A variable counts when it is set, valid UTF-8, not blank and an absolute
// path (the XDG rules ignore relative values).
std::optional<std::string> zaehlt(const std::optional<std::string>& w) {
    if (!w || !ist_utf8(*w)) return std::nullopt;
    std::string_view t = leerraum_trimmen(*w);
    if (t.empty() || t.front() != '/') return std::nullopt;
    return std::string(t);
}

std::optional<std::string> variable(const Linuxquellen& q, const char* name) {
    return zaehlt(q.umgebung ? q.umgebung(name) : std::nullopt);
}

std::string verbinden(std::string_view basis, std::string_view unter) {
    std::string p(basis);
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    p.push_back('/');
    p.append(unter);
    return p;
}

// One double-quoted value of user-dirs.dirs with its backslash escapes.
std::optional<std::string> zitat_lesen(std::string_view w) {
    if (w.size() < 2 || w.front() != '"') return std::nullopt;
    std::string aus;
    for (std::size_t i = 1; i < w.size(); ++i) {
        char c = w[i];
        if (c == '"') return aus;
        if (c == '\\' && i + 1 < w.size()) c = w[++i];
        aus.push_back(c);
    }
    return std::nullopt; // no closing quote
}

} // namespace

std::vector<std::pair<std::string, std::string>> user_dirs_lesen(std::string_view text,
                                                                 std::string_view heim) {
    std::vector<std::pair<std::string, std::string>> aus;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find('\n', i);
        if (e == std::string_view::npos) e = text.size();
        std::string_view zeile = leerraum_trimmen(text.substr(i, e - i));
        i = e + 1;
        if (zeile.empty() || zeile[0] == '#') continue;
        std::size_t gleich = zeile.find('=');
        if (gleich == std::string_view::npos) continue;
        std::string_view schluessel = leerraum_trimmen(zeile.substr(0, gleich));
        std::optional<std::string> wert = zitat_lesen(leerraum_trimmen(zeile.substr(gleich + 1)));
        if (!wert) continue;
        std::string pfad;
        if (wert->rfind("$HOME", 0) == 0 && (wert->size() == 5 || (*wert)[5] == '/')) {
            if (heim.empty()) continue;
            pfad = std::string(heim) + wert->substr(5);
        } else if (!wert->empty() && wert->front() == '/') {
            pfad = *wert;
        } else {
            continue; // relative paths are not allowed here
        }
        aus.emplace_back(std::string(schluessel), std::move(pfad));
    }
    return aus;
}

namespace {

// The folders the rules are built on, each absent when its variable (and,
// for HOME, the password database) gives none.
struct Linuxbasen {
    std::optional<std::string> heim, daten, konfig, zwischen, zustand;
};

Linuxbasen basen_lesen(const Linuxquellen& q) {
    Linuxbasen b;
    b.heim = variable(q, "HOME");
    if (!b.heim && q.passwort_heim) b.heim = zaehlt(q.passwort_heim());
    auto xdg = [&](const char* name, const char* vorgabe) -> std::optional<std::string> {
        if (std::optional<std::string> w = variable(q, name)) return w;
        if (b.heim) return verbinden(*b.heim, vorgabe);
        return std::nullopt;
    };
    b.daten = xdg("XDG_DATA_HOME", ".local/share");
    b.konfig = xdg("XDG_CONFIG_HOME", ".config");
    b.zwischen = xdg("XDG_CACHE_HOME", ".cache");
    b.zustand = xdg("XDG_STATE_HOME", ".local/state");
    return b;
}

void feste_regeln(std::vector<Schutzregel>& r, std::initializer_list<const char*> pfade, uint8_t grund) {
    for (const char* p : pfade)
        r.push_back({p, grund});
}

// Reasons that pass down come first: where a configuration makes two rules
// name the same folder, the first exact match must be the stronger.
void weitergebende_regeln(std::vector<Schutzregel>& r, const Linuxbasen& b) {
    feste_regeln(
        r, {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/boot", "/efi", "/var"},
        SCHUTZ_WINDOWS);

    feste_regeln(r, {"/opt", "/snap", "/nix", "/gnu"}, SCHUTZ_PROGRAMM);
    for (const char* u : {".local/bin", ".local/lib", ".var/app", "snap", ".wine"})
        schutzregel_anfuegen(r, b.heim, u, SCHUTZ_PROGRAMM, L);
    for (const char* u : {"flatpak", "applications"})
        schutzregel_anfuegen(r, b.daten, u, SCHUTZ_PROGRAMM, L);

    feste_regeln(r, {"/proc", "/sys", "/dev", "/run", "/swapfile", "/swap.img"}, SCHUTZ_SYSTEM);
    schutzregel_anfuegen(r, b.daten, "Trash", SCHUTZ_SYSTEM, L);
    for (const char* u : {".ssh", ".gnupg", ".pki"})
        schutzregel_anfuegen(r, b.heim, u, SCHUTZ_SYSTEM, L);
    schutzregel_anfuegen(r, b.daten, "keyrings", SCHUTZ_SYSTEM, L);

    schutzregel_anfuegen(r, b.heim, ".steam", SCHUTZ_SPIEL, L);
    for (const char* u : {"Steam", "lutris"})
        schutzregel_anfuegen(r, b.daten, u, SCHUTZ_SPIEL, L);
    schutzregel_anfuegen(r, b.heim, "Games", SCHUTZ_SPIEL, L);

    schutzregel_anfuegen(r, b.daten, "Morvek", SCHUTZ_MORVEK, L);
    schutzregel_anfuegen(r, b.konfig, "Morvek", SCHUTZ_MORVEK, L);
}

void grundordner_regeln(std::vector<Schutzregel>& r, const Linuxbasen& b) {
    feste_regeln(r, {"/", "/home", "/root", "/srv", "/mnt", "/media", "/tmp"}, SCHUTZ_GRUNDORDNER);
    schutzregel_anfuegen(r, b.heim, "", SCHUTZ_GRUNDORDNER, L);
    for (const auto* basis : {&b.daten, &b.konfig, &b.zwischen, &b.zustand})
        schutzregel_anfuegen(r, *basis, "", SCHUTZ_GRUNDORDNER, L);
    schutzregel_anfuegen(r, b.heim, ".local", SCHUTZ_GRUNDORDNER, L);
}

// The user folders: as user-dirs.dirs names them (localised), else the
// English default.
void benutzerordner_regeln(std::vector<Schutzregel>& r, const Linuxquellen& q, const Linuxbasen& b) {
    static constexpr std::pair<const char*, const char*> BENUTZERORDNER[] = {
        {"XDG_DESKTOP_DIR", "Desktop"},     {"XDG_DOCUMENTS_DIR", "Documents"},
        {"XDG_DOWNLOAD_DIR", "Downloads"},  {"XDG_MUSIC_DIR", "Music"},
        {"XDG_PICTURES_DIR", "Pictures"},   {"XDG_PUBLICSHARE_DIR", "Public"},
        {"XDG_TEMPLATES_DIR", "Templates"}, {"XDG_VIDEOS_DIR", "Videos"},
    };
    std::vector<std::pair<std::string, std::string>> eintraege;
    if (b.konfig && q.datei_lesen)
        if (std::optional<std::string> text = q.datei_lesen(verbinden(*b.konfig, "user-dirs.dirs")))
            eintraege = user_dirs_lesen(*text, b.heim ? std::string_view(*b.heim) : std::string_view{});
    for (auto [schluessel, vorgabe] : BENUTZERORDNER) {
        const std::string* gefunden = nullptr;
        for (const auto& [k, pfad] : eintraege)
            if (k == schluessel) gefunden = &pfad; // the last line wins, as when the shell sources it
        if (gefunden)
            r.push_back({*gefunden, SCHUTZ_GRUNDORDNER});
        else
            schutzregel_anfuegen(r, b.heim, vorgabe, SCHUTZ_GRUNDORDNER, L);
    }
}

} // namespace

Schutzregeln schutzregeln_linux(const Linuxquellen& q) {
    Schutzregeln s;
    s.pfadregeln = L;
    s.einhaengepunkte = q.einhaengepunkte;
    s.wurzelformen = q.wurzelformen;
    const Linuxbasen basen = basen_lesen(q);
    weitergebende_regeln(s.regeln, basen);
    grundordner_regeln(s.regeln, basen);
    benutzerordner_regeln(s.regeln, q, basen);
    schutzregeln_formen_anfuegen(s.regeln, q.wurzelformen, L);
    schutzregeln_ordnen(s);
    return s;
}
