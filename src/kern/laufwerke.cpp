/*
 * Turns Win32's answers about drives into a list of records, picks out the drives that allow fast
 * reading, and writes the list as JSON. Each set bit of the drive mask passes through a type test,
 * a space query and a volume query, in that order. The first two can drop the drive, while the
 * third only fills in its label and file system. The system calls go through the injected source,
 * so the rules here keep no state.
 */
#include "kern/laufwerke.hpp"

#include "kern/json.hpp"
#include "kern/text.hpp"

namespace {

// Bytes of multi-byte UTF-8 characters lie outside a..z and pass through unchanged.
char ascii_gross(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool ascii_gleich(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_gross(a[i]) != ascii_gross(b[i])) return false;
    return true;
}

} // namespace

std::string_view art_aus_laufwerkstyp(uint32_t typ) {
    switch (typ) {
    case laufwerkstyp::WECHSEL:
        return "wechsel";
    case laufwerkstyp::FEST:
        return "fest";
    case laufwerkstyp::NETZ:
        return "netz";
    case laufwerkstyp::CD:
        return "cd";
    case laufwerkstyp::RAM:
        return "ram";
    default:
        return {};
    }
}

std::string puffer_text(const char16_t* puffer, std::size_t laenge) {
    std::size_t n = 0;
    // The length is tested first, so a buffer without a NUL is never read past its end.
    while (n < laenge && puffer[n] != 0)
        ++n;
    return utf16_zu_text(std::u16string_view(puffer, n));
}

std::vector<Laufwerk> laufwerke_aus_windows(WindowsLaufwerksquelle& quelle,
                                            const std::optional<std::string>& system_drive) {
    // Upper-cased in ASCII only: a case mapping that turned some other letter
    // into A..Z would mark a drive the variable never named.
    std::string systemname = system_drive.value_or("C:");
    for (char& c : systemname)
        c = ascii_gross(c);

    std::vector<Laufwerk> liste;
    const uint32_t maske = quelle.logische_laufwerke();
    for (int bit = 0; bit < 26; ++bit) {
        // Bit 0 is A: a mask of 0x0C has bits 2 and 3 set and yields C and D.
        if (!(maske & (1u << bit))) continue;
        const char buchstabe = static_cast<char>('A' + bit);
        const char16_t wurzel[3] = {static_cast<char16_t>(buchstabe), u':', u'\\'};
        const std::u16string_view w(wurzel, 3);

        std::string_view art = art_aus_laufwerkstyp(quelle.laufwerkstyp(w));
        if (art.empty()) continue;

        Laufwerk l;
        if (!quelle.platz(w, l.gesamt, l.frei)) continue;

        char16_t name[261] = {};
        char16_t fs[64] = {};
        // On failure the drive stays listed with both texts empty, and schnell_moeglich then
        // refuses it.
        if (quelle.volumen(w, name, fs)) {
            l.name = puffer_text(name, 261);
            l.dateisystem = puffer_text(fs, 64);
        }
        l.buchstabe = std::string(1, buchstabe);
        l.pfad = l.buchstabe + ":\\";
        l.art = std::string(art);
        // The whole string must match: "d:" was raised to "D:" and marks drive D, but "D:\" would
        // mark none.
        l.system = (l.buchstabe + ":") == systemname;
        liste.push_back(std::move(l));
    }
    return liste;
}

bool schnell_moeglich(const Laufwerk& l) {
    return l.art == "fest" && ascii_gleich(l.dateisystem, "NTFS");
}

std::string laufwerke_als_json(const std::vector<Laufwerk>& liste) {
    JsonText j;
    j.liste_auf();
    for (const Laufwerk& l : liste) {
        j.objekt_auf();
        j.schluessel("buchstabe").text(l.buchstabe);
        j.schluessel("pfad").text(l.pfad);
        j.schluessel("name").text(l.name);
        j.schluessel("dateisystem").text(l.dateisystem);
        j.schluessel("art").text(l.art);
        j.schluessel("gesamt").zahl(l.gesamt);
        j.schluessel("frei").zahl(l.frei);
        j.schluessel("system").wahrheit(l.system);
        j.objekt_zu();
    }
    j.liste_zu();
    return j.nehmen();
}
