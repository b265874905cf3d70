/*
 * Copies one node of the tree into a self-contained row, and writes rows and kind sums as JSON.
 * zeile_bauen is the step that reads the tree; the writers see just the finished row. The
 * *_als_wert functions run the same writers on a JsonText of their own, so both forms carry the
 * same fields.
 */
#include "kern/zeilen.hpp"

#include "kern/schutz.hpp"
#include "kern/text.hpp"
#include "kern/typen.hpp"

// FILETIME counts 100 ns steps from 1601, so 10000 make a millisecond and the constant is the gap
// to 1970: 116444736010000000 gives 11644473601000 - 11644473600000 = 1000. Earlier times come out
// negative.
int64_t unix_millisekunden(uint64_t filetime) {
    if (filetime == 0) return 0;
    // The quotient is below 2^61, so the subtraction cannot overflow.
    return static_cast<int64_t>(filetime / 10000) - INT64_C(11644473600000);
}

Zeile zeile_bauen(const Baum& b, uint32_t id, bool mit_ort) {
    const Knoten& k = b.knoten[id];
    Zeile z;
    z.id = id;
    z.name = id == 0 ? utf16_zu_text(b.wurzelpfad) : knoten_name(b, id);
    z.groesse = k.groesse;
    z.belegt = k.belegt;
    z.dateien = k.dateien;
    z.ordner = (k.flags & ORDNER) != 0;
    z.art = art_name(k.art);
    z.zeit = unix_millisekunden(k.zeit);
    z.kinder = k.erstes_kind != KEIN;
    z.schutz = schutzgrund_name(schutz_fuer_knoten(b.knoten, id));
    // Judged by the node's own fields, whereas `schutz` is worked out from the whole node array.
    z.eigen = id == 0 || k.schutzgrund != 0 || (k.flags & VERWEIS) != 0;
    z.f = k.flags;
    // The parent's path, not the node's. It stays unset for the root, and zeile_schreiben then
    // leaves the key out.
    if (mit_ort && id != 0 && k.eltern != KEIN) z.ort = knoten_pfad_text(b, k.eltern);
    return z;
}

void zeile_schreiben(JsonText& j, const Zeile& z) {
    j.objekt_auf();
    j.schluessel("id").zahl(z.id);
    j.schluessel("name").text(z.name);
    j.schluessel("groesse").zahl(z.groesse);
    j.schluessel("belegt").zahl(z.belegt);
    j.schluessel("dateien").zahl(z.dateien);
    j.schluessel("ordner").wahrheit(z.ordner);
    j.schluessel("art").text(z.art);
    j.schluessel("zeit").zahl(z.zeit);
    j.schluessel("kinder").wahrheit(z.kinder);
    j.schluessel("schutz").text(z.schutz);
    j.schluessel("eigen").wahrheit(z.eigen);
    j.schluessel("f").zahl(static_cast<uint32_t>(z.f));
    if (z.ort) j.schluessel("ort").text(*z.ort);
    j.objekt_zu();
}

std::string zeile_als_wert(const Zeile& z) {
    JsonText j;
    zeile_schreiben(j, z);
    return j.nehmen();
}

void zeilen_schreiben(JsonText& j, std::string_view schluessel, const std::vector<Zeile>& zeilen) {
    j.schluessel(schluessel).liste_auf();
    for (const Zeile& z : zeilen)
        zeile_schreiben(j, z);
    j.liste_zu();
}

void artsumme_schreiben(JsonText& j, const ArtSumme& s) {
    j.objekt_auf();
    j.schluessel("anzahl").zahl(s.anzahl);
    j.schluessel("groesse").zahl(s.groesse);
    j.objekt_zu();
}

std::string artsumme_als_wert(const ArtSumme& s) {
    JsonText j;
    artsumme_schreiben(j, s);
    return j.nehmen();
}
