#pragma once
// The scan worker's first step: whether a scan is tried in the NTFS fast
// mode, in this process or through the elevated helper, and what every
// outcome means for the scan: a tree, "abgebrochen", or a note before the
// normal walk.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"
#include "kern/laufwerke.hpp"
#include "plattform/plattform.hpp"

struct Suchlauf;

// The services the fast mode uses, replaceable in a test.
struct Schnellwerkzeug {
    std::function<std::vector<Laufwerk>()> laufwerke = laufwerke_lesen;
    std::function<std::optional<std::string>(std::string_view wurzel)> quelle = ntfs_quelle;
    std::function<bool(const std::string& quelle)> lesbar = ntfs_lesbar;
    std::function<Ergebnis<MftTabelle>(const std::string& quelle, Fortschritt&)> lesen = mft_lesen;
    std::function<Ergebnis<std::shared_ptr<Helferdateien>>(uint64_t nr)> dateien = helferdateien_anlegen;
    std::function<Ergebnis<Helferlauf>(const std::string& quelle, const std::string& programm,
                                       const std::vector<std::string>& heber, std::uintptr_t fenster,
                                       Fortschritt&, const Helferdateien*)>
        helfer = helfer_starten;
    // The elevation command and the program it starts.
    std::vector<std::string> heber = heber_standard();
    std::string programm = programmpfad();
    Pfadregeln pfadregeln = PFADREGELN;
};

inline constexpr char HINWEIS_KEIN_NTFS[] = "kein_ntfs";
inline constexpr char HINWEIS_ABGELEHNT[] = "abgelehnt";
inline constexpr char HINWEIS_SCHNELL_FEHLER[] = "schnell_fehler";

// A tree, the error "abgebrochen", or a note (possibly empty) for the walk.
struct SchnellAntwort {
    std::optional<Baum> baum;
    std::string fehler;
    std::string hinweis;
};

// The drive a fast-mode scan of `ziel` would read: on Windows a drive root
// (X:\) with its entry found ignoring ASCII case; on Linux the mount whose
// point is the target itself. Nothing when `ziel` is no whole drive.
std::optional<Laufwerk> ganzes_laufwerk(std::string_view ziel, const std::vector<Laufwerk>& laufwerke,
                                        Pfadregeln r, bool& wurzel);

SchnellAntwort schnell_versuchen(const std::string& ziel, bool unterordner, bool schnell, Suchlauf& lauf,
                                 std::uintptr_t fenster, const Schnellwerkzeug& w);

// Builds the tree from a table read in this process: phase "ordnen", the
// process-wide rules, the table freed afterwards.
Baum mft_ordnen(Suchlauf& lauf, const std::string& ziel, MftTabelle tabelle);
