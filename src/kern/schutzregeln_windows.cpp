// The Windows rule set, from an injected environment so that it is the same
// pure function under test on any host as in the program on Windows.
#include "kern/schutz.hpp"
#include "kern/text.hpp"

namespace {

constexpr Pfadregeln W = Pfadregeln::windows;

// A variable counts when it is set, valid Unicode and not blank; its value is
// used untrimmed (normalisation trims it).
std::optional<std::string> zaehlt(const Umgebungsquelle& umgebung, const char* name) {
    std::optional<std::string> w = umgebung ? umgebung(name) : std::nullopt;
    if (!w || !ist_utf8(*w) || leerraum_trimmen(*w).empty()) return std::nullopt;
    return w;
}

// The folder holding a path, by Windows path rules: the last component
// removed. A drive root ("C:\"), a bare name and a lone component have none.
// Not `linux_elternordner`: a Windows path may end in separators of either
// kind and be padded with blanks, and its drive root keeps its backslash.
std::optional<std::string> elternordner(std::string_view pfad) {
    std::string p(leerraum_trimmen(pfad));
    auto trenner = [](char c) { return c == '\\' || c == '/'; };
    while (!p.empty() && trenner(p.back()))
        p.pop_back();
    std::size_t s = p.find_last_of("\\/");
    if (s == std::string::npos) return std::nullopt;
    std::string e = p.substr(0, s);
    while (!e.empty() && trenner(e.back()))
        e.pop_back();
    if (e.empty()) return std::nullopt;
    if (e.size() == 2 && e[1] == ':') e.push_back('\\'); // the drive root itself
    return e;
}

} // namespace

Schutzregeln schutzregeln_windows(const Umgebungsquelle& umgebung, const std::vector<std::string>& bekannte,
                                  const Pfadformen& formen) {
    Schutzregeln s;
    s.pfadregeln = W;
    auto& r = s.regeln;

    std::optional<std::string> windows = zaehlt(umgebung, "SystemRoot");
    if (!windows) windows = zaehlt(umgebung, "windir");
    schutzregel_anfuegen(r, windows, "", SCHUTZ_WINDOWS, W);

    for (const char* v : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        schutzregel_anfuegen(r, zaehlt(umgebung, v), "", SCHUTZ_PROGRAMM, W);
    schutzregel_anfuegen(r, zaehlt(umgebung, "ProgramData"), "", SCHUTZ_PROGRAMM, W);

    const std::optional<std::string> profil = zaehlt(umgebung, "USERPROFILE");
    schutzregel_anfuegen(r, profil, "", SCHUTZ_GRUNDORDNER, W);
    for (const char* u :
         {"AppData", "AppData\\LocalLow", "Desktop", "Documents", "Downloads", "Pictures", "Videos", "Music",
          "Favorites", "Links", "Contacts", "Searches", "Saved Games", "OneDrive", "3D Objects"})
        schutzregel_anfuegen(r, profil, u, SCHUTZ_GRUNDORDNER, W);
    for (const std::string& b : bekannte)
        schutzregel_anfuegen(r, b, "", SCHUTZ_GRUNDORDNER, W);

    const std::optional<std::string> lokal = zaehlt(umgebung, "LOCALAPPDATA");
    const std::optional<std::string> roaming = zaehlt(umgebung, "APPDATA");
    schutzregel_anfuegen(r, lokal, "", SCHUTZ_GRUNDORDNER, W);
    schutzregel_anfuegen(r, roaming, "", SCHUTZ_GRUNDORDNER, W);

    schutzregel_anfuegen(r, lokal, "Programs", SCHUTZ_PROGRAMM, W);
    schutzregel_anfuegen(r, lokal, "Microsoft", SCHUTZ_WINDOWS, W);
    schutzregel_anfuegen(r, lokal, "Packages", SCHUTZ_PROGRAMM, W);
    schutzregel_anfuegen(r, lokal, "Morvek", SCHUTZ_MORVEK, W);
    schutzregel_anfuegen(r, lokal, "Morvek-Bibliothek", SCHUTZ_MORVEK, W);

    schutzregel_anfuegen(r, roaming, "Microsoft", SCHUTZ_WINDOWS, W);
    schutzregel_anfuegen(r, roaming, "Morvek", SCHUTZ_MORVEK, W);

    if (profil) {
        std::optional<std::string> profile = elternordner(*profil);
        schutzregel_anfuegen(r, profile, "Default", SCHUTZ_WINDOWS, W);
        schutzregel_anfuegen(r, profile, "All Users", SCHUTZ_WINDOWS, W);
    }

    schutzregeln_formen_anfuegen(r, formen, W);
    schutzregeln_ordnen(s);
    return s;
}
