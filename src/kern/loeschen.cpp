#include "kern/loeschen.hpp"

#include <algorithm>
#include <unordered_map>

#include "kern/abschluss.hpp"
#include "kern/json.hpp"
#include "kern/laufwerke.hpp"
#include "kern/schutz.hpp"
#include "kern/text.hpp"

// ---- the check -------------------------------------------------------------------
namespace {

bool vorfahr_gewaehlt(const Feld<Knoten>& k, uint32_t id, const std::unordered_set<uint32_t>& gewaehlt) {
    for (uint32_t e = k[id].eltern; e != KEIN; e = k[e].eltern)
        if (gewaehlt.count(e)) return true;
    return false;
}

} // namespace

LoeschPruefung loeschen_pruefen(const Baum& baum, std::span<const uint32_t> ids, Papierkorbpruefer& pruefer) {
    const Feld<Knoten>& k = baum.knoten;
    const std::unordered_set<uint32_t> gewaehlt(ids.begin(), ids.end());
    std::unordered_set<uint32_t> erledigt;
    LoeschPruefung p;
    for (uint32_t id : ids) {
        if (id >= k.size()) continue;
        if (k[id].flags & ENTFERNT) continue;
        if (!erledigt.insert(id).second) continue;
        if (vorfahr_gewaehlt(k, id, gewaehlt)) continue;
        const uint8_t schutz = schutz_fuer_knoten(k, id);
        if (schutz != 255) {
            p.gesperrt.push_back({id, knoten_name(baum, id), schutzgrund_name(schutz), std::nullopt});
            continue;
        }
        const std::u16string pfad = knoten_pfad(baum, id);
        if (auto grund = pruefer.grund(pfad, k[id].groesse)) {
            p.gesperrt.push_back(
                {id, knoten_name(baum, id), *grund, pruefer.hoechstgroesse(pfad).value_or(0)});
            continue;
        }
        p.summe += wirksame_groesse(k[id]);
        p.dateien += k[id].dateien;
        p.ok.push_back(zeile_bauen(baum, id, true));
    }
    return p;
}

std::string pruefung_als_json(const LoeschPruefung& p) {
    JsonText j;
    j.objekt_auf();
    zeilen_schreiben(j, "ok", p.ok);
    j.schluessel("gesperrt").liste_auf();
    for (const Sperre& s : p.gesperrt) {
        j.objekt_auf().schluessel("id").zahl(s.id).schluessel("name").text(s.name);
        j.schluessel("grund").text(s.grund);
        if (s.max) j.schluessel("max").zahl(*s.max);
        j.objekt_zu();
    }
    j.liste_zu();
    j.schluessel("summe").zahl(p.summe).schluessel("dateien").zahl(p.dateien);
    j.objekt_zu();
    return j.nehmen();
}

// ---- the Windows decision -----------------------------------------------------------
std::u16string breit_mit_null(std::u16string_view pfad) {
    std::u16string z(pfad);
    z.push_back(u'\0');
    return z;
}

std::optional<std::u16string> volumen_guid(std::u16string_view name) {
    const std::size_t auf = name.find(u'{');
    const std::size_t zu = name.find(u'}');
    if (auf == std::u16string_view::npos || zu == std::u16string_view::npos || zu < auf) return std::nullopt;
    return std::u16string(name.substr(auf, zu - auf + 1));
}

namespace {

constexpr uint64_t MIB = 1048576;

// Steps shared by both questions: the volume path, then (after the caller's
// drive-type test) the BitBucket key of its volume.
std::optional<std::u16string> bitbucket_schluessel(WindowsPapierkorbquelle& q, const char16_t* volumenpfad) {
    char16_t name[64] = {};
    if (!q.volumenname(volumenpfad, name)) return std::nullopt;
    const std::size_t laenge = std::find(name, name + 64, u'\0') - name;
    // A name that fills every unit without a zero is taken as empty.
    const std::u16string_view text = laenge == 64 ? std::u16string_view() : std::u16string_view(name, laenge);
    auto guid = volumen_guid(text);
    if (!guid) return std::nullopt;
    return std::u16string(BITBUCKET_SCHLUESSEL) + *guid;
}

std::optional<uint64_t> kapazitaet(WindowsPapierkorbquelle& q, const std::u16string& schluessel) {
    uint32_t mib = 0;
    if (!q.hkcu_dword(schluessel, u"MaxCapacity", mib)) return std::nullopt;
    return static_cast<uint64_t>(mib) * MIB;
}

} // namespace

std::optional<std::string_view> papierkorb_grund_windows(WindowsPapierkorbquelle& q, std::u16string_view pfad,
                                                         uint64_t groesse) {
    char16_t volumen[300] = {};
    if (!q.volumenpfad(breit_mit_null(pfad), volumen)) return GRUND_KEIN_PAPIERKORB;
    if (q.laufwerkstyp(volumen) != laufwerkstyp::FEST) return GRUND_KEIN_PAPIERKORB;
    auto schluessel = bitbucket_schluessel(q, volumen);
    if (!schluessel) return std::nullopt;
    uint32_t aus = 0;
    if (q.hkcu_dword(*schluessel, u"NukeOnDelete", aus) && aus == 1) return GRUND_PAPIERKORB_AUS;
    auto max = kapazitaet(q, *schluessel);
    if (max && *max < groesse) return GRUND_ZU_GROSS;
    return std::nullopt;
}

std::optional<uint64_t> papierkorb_hoechstgroesse_windows(WindowsPapierkorbquelle& q,
                                                          std::u16string_view pfad) {
    char16_t volumen[300] = {};
    if (!q.volumenpfad(breit_mit_null(pfad), volumen)) return std::nullopt;
    auto schluessel = bitbucket_schluessel(q, volumen);
    if (!schluessel) return std::nullopt;
    return kapazitaet(q, *schluessel);
}

// ---- the tree update ---------------------------------------------------------------
namespace {

uint64_t ab(uint64_t a, uint64_t b) {
    return a > b ? a - b : 0;
}

void aushaengen(Feld<Knoten>& k, uint32_t id) {
    Knoten& p = k[k[id].eltern];
    if (p.erstes_kind == KEIN || p.erstes_kind == id) {
        p.erstes_kind = k[id].naechster;
        return;
    }
    uint32_t c = p.erstes_kind;
    while (k[c].naechster != KEIN && k[c].naechster != id)
        c = k[c].naechster;
    k[c].naechster = k[id].naechster;
}

void teilbaum_markieren(Feld<Knoten>& k, uint32_t id) {
    std::vector<uint32_t> stapel{id};
    while (!stapel.empty()) {
        const uint32_t n = stapel.back();
        stapel.pop_back();
        k[n].flags |= ENTFERNT;
        for (uint32_t c = k[n].erstes_kind; c != KEIN; c = k[c].naechster)
            stapel.push_back(c);
    }
}

bool vor(const Feld<Knoten>& k, uint32_t a, uint32_t b) {
    const uint64_t ga = wirksame_groesse(k[a]), gb = wirksame_groesse(k[b]);
    return ga != gb ? ga > gb : a < b;
}

// Puts child `c` of `eltern` back in its place after its size went down: the
// chain was in the stored order before, so only `c` can stand too early, and
// moving it back past every sibling that now goes before it restores the
// order a full sort would give. Costs the distance walked, not a sort of all
// children (a drive's root may hold thousands).
void kind_nachruecken(Feld<Knoten>& k, uint32_t eltern, uint32_t c) {
    if (k[c].naechster == KEIN || !vor(k, k[c].naechster, c)) return;
    uint32_t* glied = &k[eltern].erstes_kind;
    while (*glied != c)
        glied = &k[*glied].naechster;
    *glied = k[c].naechster;
    uint32_t davor = k[c].naechster;
    while (k[davor].naechster != KEIN && vor(k, k[davor].naechster, c))
        davor = k[davor].naechster;
    k[c].naechster = k[davor].naechster;
    k[davor].naechster = c;
}

} // namespace

namespace {

void kinder_ordnen(Feld<Knoten>& k, uint32_t eltern, std::vector<uint32_t>& kinder) {
    kinder.clear();
    for (uint32_t c = k[eltern].erstes_kind; c != KEIN; c = k[c].naechster)
        kinder.push_back(c);
    if (kinder.empty()) return;
    if (kinder.size() <= 20) {
        for (std::size_t i = 1; i < kinder.size(); ++i)
            for (std::size_t j = i; j > 0 && vor(k, kinder[j], kinder[j - 1]); --j)
                std::swap(kinder[j], kinder[j - 1]);
    } else {
        nach_groesse_sortieren(kinder, k);
    }
    k[eltern].erstes_kind = kinder[0];
    for (std::size_t i = 0; i < kinder.size(); ++i)
        k[kinder[i]].naechster = i + 1 < kinder.size() ? kinder[i + 1] : KEIN;
}

// Takes a node out: unlinked from its parent, marked with everything below
// it, its sizes subtracted from every ancestor (stopping at 0). The order of
// the ancestors' chains is the caller's to restore.
void austragen(Feld<Knoten>& k, uint32_t id) {
    const Knoten& x = k[id];
    const uint64_t s = wirksame_groesse(x), b = wirksam_belegt(x);
    const uint32_t d = x.dateien;
    aushaengen(k, id);
    teilbaum_markieren(k, id);
    for (uint32_t a = k[id].eltern; a != KEIN; a = k[a].eltern) {
        k[a].groesse = ab(k[a].groesse, s);
        k[a].belegt = ab(k[a].belegt, b);
        k[a].dateien = k[a].dateien > d ? k[a].dateien - d : 0;
    }
}

} // namespace

void knoten_entfernen(Baum& baum, uint32_t id) {
    Feld<Knoten>& k = baum.knoten;
    const uint32_t eltern = k[id].eltern;
    if (eltern == KEIN) return; // the root stays: the check never lets it go
    austragen(k, id);
    // The parent's chain lost one member and stays in order; above it, each
    // ancestor's child on the way up became smaller.
    for (uint32_t c = eltern, a = k[eltern].eltern; a != KEIN; c = a, a = k[a].eltern)
        kind_nachruecken(k, a, c);
}

void verschiebung_anwenden(Baum& baum, std::span<const PapierkorbAuftrag> auftraege,
                           const PapierkorbErgebnis& verschoben, bool baum_aendern,
                           LoeschErgebnis& ergebnis) {
    Feld<Knoten>& k = baum.knoten;
    // Every ancestor whose children changed, put in order once at the end:
    // the stored order depends only on the final sizes, so this is the order
    // that re-sorting after each single removal would leave, without sorting
    // a large folder once per entry removed below it. An ancestor with one
    // smaller child only moves that child; one with several is sorted.
    struct Aenderung {
        uint32_t kind = KEIN; // the one child that became smaller, KEIN for none
        bool mehrere = false;
    };
    std::unordered_map<uint32_t, Aenderung> geaendert;
    auto vermerken = [&](uint32_t eltern, uint32_t kind) {
        Aenderung& a = geaendert[eltern];
        if (kind == KEIN) return;
        if (a.kind == KEIN)
            a.kind = kind;
        else if (a.kind != kind)
            a.mehrere = true;
    };
    const std::size_t n = std::min(auftraege.size(), verschoben.weg.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PapierkorbAuftrag& a = auftraege[i];
        if (!verschoben.weg[i]) {
            // The name comes from the tree that was checked; a replaced tree
            // gives no names for its old ids, so the path's last part serves.
            std::string name;
            if (baum_aendern && a.id < k.size())
                name = knoten_name(baum, a.id);
            else
                name = utf16_zu_text(a.pfad.substr(a.pfad.find_last_of(TRENNER) + 1));
            ergebnis.fehler.push_back({std::move(name), "nicht_moeglich"});
            continue;
        }
        if (baum_aendern && a.id != 0 && a.id < k.size() && !(k[a.id].flags & ENTFERNT) &&
            k[a.id].eltern != KEIN) {
            austragen(k, a.id);
            vermerken(k[a.id].eltern, KEIN);
            for (uint32_t c = k[a.id].eltern; k[c].eltern != KEIN; c = k[c].eltern)
                vermerken(k[c].eltern, c);
        }
        ergebnis.entfernt += 1;
        ergebnis.groesse += a.groesse;
    }
    std::vector<uint32_t> kinder;
    for (const auto& [eltern, a] : geaendert) {
        if (a.mehrere)
            kinder_ordnen(k, eltern, kinder);
        else if (a.kind != KEIN)
            kind_nachruecken(k, eltern, a.kind);
    }
}

std::string loeschergebnis_als_json(const LoeschErgebnis& e) {
    JsonText j;
    j.objekt_auf().schluessel("entfernt").zahl(e.entfernt).schluessel("groesse").zahl(e.groesse);
    j.schluessel("fehler").liste_auf();
    for (const Fehlschlag& f : e.fehler)
        j.objekt_auf().schluessel("name").text(f.name).schluessel("grund").text(f.grund).objekt_zu();
    j.liste_zu();
    j.schluessel("abgebrochen").wahrheit(e.abgebrochen);
    j.objekt_zu();
    return j.nehmen();
}

// ---- duplicate mode -------------------------------------------------------------
namespace {

bool unveraendert(const std::optional<Dateistand>& jetzt, const std::optional<Vergleichswert>& damals) {
    return jetzt && damals && jetzt->groesse == damals->groesse && jetzt->zeit == damals->zeit;
}

bool selbe_datei(const Dateistand& a, const Dateistand& b) {
    return (a.geraet || a.kennung) && a.geraet == b.geraet && a.kennung == b.kennung;
}

} // namespace

void duplikatgruppe_pruefen(const Baum& baum, std::span<const uint32_t> gruppe,
                            const std::unordered_set<uint32_t>& gewaehlt, const Duplikatfragen& fragen,
                            std::unordered_set<uint32_t>& behalten, std::vector<Fehlschlag>& fehler) {
    std::vector<uint32_t> wahl;
    for (uint32_t id : gruppe)
        if (gewaehlt.count(id)) wahl.push_back(id);
    if (wahl.empty()) return;
    std::vector<std::optional<Dateistand>> staende;
    for (uint32_t id : wahl)
        staende.push_back(fragen.stand(id));
    bool sicher = false;
    for (uint32_t id : gruppe) {
        if (gewaehlt.count(id) || (baum.knoten[id].flags & ENTFERNT)) continue;
        const auto stand = fragen.stand(id);
        if (!stand || !stand->regulaer || !unveraendert(stand, fragen.vergleich(id))) continue;
        // A hard link of a chosen copy is the same data: it would go with it.
        bool selbe = false;
        for (const auto& s : staende)
            selbe = selbe || (s && selbe_datei(*s, *stand));
        if (selbe) continue;
        sicher = true;
        break;
    }
    for (std::size_t i = 0; i < wahl.size(); ++i) {
        if (!sicher)
            fehler.push_back({knoten_name(baum, wahl[i]), "letzte_kopie"});
        else if (unveraendert(staende[i], fragen.vergleich(wahl[i])))
            behalten.insert(wahl[i]);
        else
            fehler.push_back({knoten_name(baum, wahl[i]), "geaendert"});
    }
}

// ---- the Windows move -------------------------------------------------------------
PapierkorbErgebnis papierkorb_verschieben_mit(Dateioperation& op, const std::vector<std::u16string>& pfade,
                                              std::uintptr_t fenster) {
    PapierkorbErgebnis e;
    if (op.anlegen()) {
        const bool bereit = (fenster == 0 || op.besitzer_setzen(fenster)) &&
                            op.flags_setzen(PAPIERKORB_FLAGS) && op.wache_setzen();
        if (bereit) {
            bool eines = false;
            for (const std::u16string& p : pfade)
                eines = op.eintrag_loeschen(breit_mit_null(p)) || eines;
            if (eines) {
                op.ausfuehren();
                e.abgebrochen = op.abgebrochen().value_or(false);
            }
        }
        op.freigeben();
    }
    for (const std::u16string& p : pfade)
        e.weg.push_back(op.nicht_gefunden(p));
    return e;
}
