// The NTFS fast mode on Windows is not built yet: every attempt answers an
// error, so the scan walks with the note "schnell_fehler".
#include "plattform/plattform.hpp"

std::optional<std::string> ntfs_quelle(std::string_view wurzel) {
    if (wurzel.size() != 3 || wurzel[1] != ':' || wurzel[2] != '\\') return std::nullopt;
    return std::string("\\\\.\\") + wurzel[0] + ":";
}

bool ntfs_lesbar(const std::string&) {
    return ist_admin();
}

Ergebnis<MftTabelle> mft_lesen(const std::string&, Fortschritt&) {
    return Ergebnis<MftTabelle>::fehlschlag("nicht_gebaut");
}

std::vector<std::string> heber_standard() {
    return {};
}

std::string programmpfad() {
    return {};
}

Ergebnis<Helferlauf> helfer_starten(const std::string&, const std::string&, const std::vector<std::string>&,
                                    std::uintptr_t, Fortschritt&) {
    return Ergebnis<Helferlauf>::fehlschlag("nicht_gebaut");
}

int mft_helfer(const std::vector<std::string>&) {
    return 2;
}
