#include "kern/loeschen.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "kern/abschluss.hpp"
#include "kern/json.hpp"
#include "kern/laufwerke.hpp"
#include "kern/schutz.hpp"
#include "kern/suche.hpp"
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
        if (schutz != SCHUTZ_NICHT) {
            p.abgelehnt.push_back({id, knoten_name(baum, id), schutzgrund_name(schutz), std::nullopt});
            continue;
        }
        const std::u16string pfad = knoten_pfad(baum, id);
        if (auto grund = pruefer.grund(pfad, k[id].groesse)) {
            p.abgelehnt.push_back(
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
    for (const Abgelehnt& s : p.abgelehnt) {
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

// Puts child `c` of `eltern` back in its place after its size went down: the
// chain was in the stored order before, so only `c` can stand too early, and
// moving it back past every sibling that now goes before it restores the
// order a full sort would give. Costs the distance walked, not a sort of all
// children (a drive's root may hold thousands).
void kind_nachruecken(Feld<Knoten>& k, uint32_t eltern, uint32_t c) {
    if (k[c].naechster == KEIN || !geschwister_vor(k.data(), k[c].naechster, c)) return;
    uint32_t* glied = &k[eltern].erstes_kind;
    while (*glied != c)
        glied = &k[*glied].naechster;
    *glied = k[c].naechster;
    uint32_t davor = k[c].naechster;
    while (k[davor].naechster != KEIN && geschwister_vor(k.data(), k[davor].naechster, c))
        davor = k[davor].naechster;
    k[c].naechster = k[davor].naechster;
    k[davor].naechster = c;
}

void kinder_ordnen(Feld<Knoten>& k, uint32_t eltern, std::vector<uint32_t>& kinder) {
    kinder.clear();
    for (uint32_t c = k[eltern].erstes_kind; c != KEIN; c = k[c].naechster)
        kinder.push_back(c);
    if (kinder.empty()) return;
    if (kinder.size() <= 20) {
        for (std::size_t i = 1; i < kinder.size(); ++i)
            for (std::size_t j = i; j > 0 && geschwister_vor(k.data(), kinder[j], kinder[j - 1]); --j)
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
        k[a].groesse = satt_abziehen(k[a].groesse, s);
        k[a].belegt = satt_abziehen(k[a].belegt, b);
        k[a].dateien = k[a].dateien > d ? k[a].dateien - d : 0;
    }
}

} // namespace

Wurzelangabe wurzelangabe(const Baum& baum) {
    return {baum.wurzelpfad, baum.geraet, baum.knoten.empty() ? 0 : baum.knoten[0].kennung,
            baum.aus_mft != 0};
}

PapierkorbAuftrag papierkorb_auftrag(const Baum& baum, uint32_t id) {
    const Knoten& k = baum.knoten[id];
    PapierkorbAuftrag a;
    a.pfad = knoten_pfad(baum, id);
    a.id = id;
    a.groesse = wirksame_groesse(k);
    // The path is the root, one separator unless the root ends in one, and
    // the names below it.
    const std::u16string& w = baum.wurzelpfad;
    const std::size_t ab = w.size() + (!w.empty() && w.back() == TRENNER ? 0 : 1);
    a.relativ = a.pfad.size() > ab ? a.pfad.substr(ab) : std::u16string();
    a.kennung = k.kennung;
    a.ordner = (k.flags & ORDNER) != 0;
    return a;
}

namespace {

// Every ancestor whose children changed, put in order once at the end: the
// stored order depends only on the final sizes, so this is the order that
// re-sorting after each single removal would leave, without sorting a large
// folder once per entry removed below it. An ancestor with one smaller
// child only moves that child; one with several is sorted.
class Umordnung {
  public:
    // A node taken out: its parent lost a child, each ancestor above has a
    // child on the way up that became smaller.
    void ausgetragen(const Feld<Knoten>& k, uint32_t id) {
        vermerken(k[id].eltern, KEIN);
        for (uint32_t c = k[id].eltern; k[c].eltern != KEIN; c = k[c].eltern)
            vermerken(k[c].eltern, c);
    }

    void ordnen(Feld<Knoten>& k) const {
        std::vector<uint32_t> kinder;
        for (const auto& [eltern, a] : geaendert_) {
            if (a.mehrere)
                kinder_ordnen(k, eltern, kinder);
            else if (a.kind != KEIN)
                kind_nachruecken(k, eltern, a.kind);
        }
    }

  private:
    void vermerken(uint32_t eltern, uint32_t kind) {
        Aenderung& a = geaendert_[eltern];
        if (kind == KEIN) return;
        if (a.kind == KEIN)
            a.kind = kind;
        else if (a.kind != kind)
            a.mehrere = true;
    }

    struct Aenderung {
        uint32_t kind = KEIN; // the one child that became smaller, KEIN for none
        bool mehrere = false;
    };
    std::unordered_map<uint32_t, Aenderung> geaendert_;
};

// An entry that stayed, by name and reason. The name comes from the tree
// that was checked; a replaced tree gives no names for its old ids, so the
// path's last part serves.
Fehlschlag geblieben(const Baum& baum, const PapierkorbAuftrag& a, std::string_view grund, bool baum_gilt) {
    std::string name;
    if (baum_gilt && a.id < baum.knoten.size())
        name = knoten_name(baum, a.id);
    else
        name = utf16_zu_text(a.pfad.substr(a.pfad.find_last_of(TRENNER) + 1));
    return {std::move(name), grund};
}

} // namespace

void verschiebung_anwenden(Baum& baum, std::span<const PapierkorbAuftrag> auftraege,
                           const PapierkorbErgebnis& verschoben, bool baum_aendern,
                           LoeschErgebnis& ergebnis) {
    Feld<Knoten>& k = baum.knoten;
    Umordnung umordnung;
    const std::size_t n = std::min(auftraege.size(), verschoben.weg.size());
    for (std::size_t i = 0; i < n; ++i) {
        const PapierkorbAuftrag& a = auftraege[i];
        if (!verschoben.weg[i]) {
            const std::string_view grund = i < verschoben.grund.size() && !verschoben.grund[i].empty()
                                               ? verschoben.grund[i]
                                               : GRUND_NICHT_MOEGLICH;
            ergebnis.fehler.push_back(geblieben(baum, a, grund, baum_aendern));
            continue;
        }
        if (baum_aendern && a.id != 0 && a.id < k.size() && !(k[a.id].flags & ENTFERNT) &&
            k[a.id].eltern != KEIN) {
            austragen(k, a.id);
            umordnung.ausgetragen(k, a.id);
        }
        ergebnis.entfernt += 1;
        ergebnis.groesse += a.groesse;
    }
    umordnung.ordnen(k);
}

void fehlschlaege_schreiben(JsonText& j, const std::vector<Fehlschlag>& fehler) {
    j.schluessel("fehler").liste_auf();
    for (const Fehlschlag& f : fehler)
        j.objekt_auf().schluessel("name").text(f.name).schluessel("grund").text(f.grund).objekt_zu();
    j.liste_zu();
}

std::string loeschergebnis_als_json(const LoeschErgebnis& e) {
    JsonText j;
    j.objekt_auf().schluessel("entfernt").zahl(e.entfernt).schluessel("groesse").zahl(e.groesse);
    fehlschlaege_schreiben(j, e.fehler);
    j.schluessel("abgebrochen").wahrheit(e.abgebrochen);
    j.objekt_zu();
    return j.nehmen();
}

// ---- duplicate mode -------------------------------------------------------------
namespace {

// Size and last-write time can be set back by any user tool; the file's
// identity and its change time cannot.
bool unveraendert(const std::optional<Dateistand>& jetzt, const std::optional<Vergleichswert>& damals) {
    if (!jetzt || !damals || damals->kennung == 0 || damals->aenderung == 0) return false;
    return jetzt->groesse == damals->groesse && jetzt->zeit == damals->zeit &&
           jetzt->geraet == damals->geraet && jetzt->kennung == damals->kennung &&
           jetzt->aenderung == damals->aenderung;
}

bool selbe_datei(const Dateistand& a, const Dateistand& b) {
    return (a.geraet || a.kennung) && a.geraet == b.geraet && a.kennung == b.kennung;
}

} // namespace

void duplikatgruppe_pruefen(const Baum& baum, std::span<const uint32_t> gruppe,
                            const std::unordered_set<uint32_t>& gewaehlt, const Duplikatfragen& fragen,
                            std::unordered_set<uint32_t>& darf_gehen, std::vector<Fehlschlag>& fehler) {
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
            fehler.push_back({knoten_name(baum, wahl[i]), GRUND_LETZTE_KOPIE});
        else if (unveraendert(staende[i], fragen.vergleich(wahl[i])))
            darf_gehen.insert(wahl[i]);
        else
            fehler.push_back({knoten_name(baum, wahl[i]), GRUND_GEAENDERT});
    }
}

// ---- the Windows move -------------------------------------------------------------
namespace {

struct Runde {
    std::vector<std::size_t> verweigert; // indices into the paths
    bool abgebrochen = false;
};

// One file operation over the paths at `offen`.
Runde runde(Dateioperation& op, const std::vector<std::u16string>& pfade,
            const std::vector<std::size_t>& offen, std::uintptr_t fenster) {
    Runde r;
    if (!op.anlegen()) return r;
    const bool bereit = (fenster == 0 || op.besitzer_setzen(fenster)) && op.flags_setzen(PAPIERKORB_FLAGS) &&
                        op.wache_setzen();
    if (bereit) {
        bool eines = false;
        for (std::size_t i : offen)
            eines = op.eintrag_loeschen(breit_mit_null(pfade[i])) || eines;
        if (eines) {
            op.ausfuehren();
            r.abgebrochen = op.abgebrochen().value_or(false);
            for (std::size_t stelle : op.verweigert())
                if (stelle < offen.size()) r.verweigert.push_back(offen[stelle]);
        }
    }
    op.freigeben();
    return r;
}

} // namespace

PapierkorbErgebnis papierkorb_verschieben_mit(Dateioperation& op, const std::vector<std::u16string>& pfade,
                                              std::uintptr_t fenster) {
    PapierkorbErgebnis e;
    e.weg.assign(pfade.size(), false);
    e.grund.assign(pfade.size(), {});
    std::vector<std::size_t> offen(pfade.size());
    for (std::size_t i = 0; i < offen.size(); ++i)
        offen[i] = i;
    // Every round with a veto takes at least one item out, so this ends.
    for (;;) {
        const Runde r = runde(op, pfade, offen, fenster);
        for (std::size_t i : r.verweigert)
            e.grund[i] = GRUND_ENDGUELTIG;
        std::vector<std::size_t> rest;
        for (std::size_t i : offen) {
            e.weg[i] = op.nicht_gefunden(pfade[i]);
            if (!e.weg[i] && e.grund[i].empty()) rest.push_back(i);
        }
        if (r.verweigert.empty()) {
            e.abgebrochen = r.abgebrochen;
            break;
        }
        if (rest.empty()) break;
        offen = std::move(rest);
    }
    return e;
}

bool shell_pfad_eindeutig(std::u16string_view pfad) {
    std::size_t anfang = 0;
    for (std::size_t i = 0; i <= pfad.size(); ++i) {
        if (i < pfad.size() && pfad[i] != u'\\' && pfad[i] != u'/') continue;
        if (i > anfang && (pfad[i - 1] == u'.' || pfad[i - 1] == u' ')) return false;
        anfang = i + 1;
    }
    return true;
}

// ---- finding an entry again on Windows ------------------------------------------------
namespace {

// The root's final path when the folder at its path is the one the scan
// walked; else in `grund` why not (empty: the path leads nowhere now).
struct Wurzelbefund {
    std::optional<std::string_view> grund;
    std::u16string endpfad;
};

Wurzelbefund windows_wurzel(Windowsdateien& d, const Wurzelangabe& w) {
    Windowseintrag e;
    switch (d.oeffnen(w.pfad, true, e)) {
    case Oeffnung::fehlt:
        return {std::string_view(), {}};
    case Oeffnung::kein_zugriff:
        return {GRUND_ZUGRIFF, {}};
    case Oeffnung::fehler:
        return {GRUND_NICHT_MOEGLICH, {}};
    case Oeffnung::da:
        break;
    }
    if (w.kennung == 0 || e.kennung != w.kennung || e.volumen != w.geraet ||
        !(e.attribute & FILE_ATTRIBUTE_DIRECTORY_))
        return {GRUND_GEAENDERT, {}};
    return {std::nullopt, std::move(e.endpfad)};
}

std::u16string darunter(const std::u16string& wurzel, std::u16string_view relativ) {
    std::u16string p = wurzel;
    if (p.empty() || p.back() != u'\\') p.push_back(u'\\');
    p.append(relativ);
    return p;
}

// Opens the entry itself (a reparse point is not followed) and checks that
// it is where the scan saw it: its final path is the root's followed by the
// recorded names, so no junction or link on the way led elsewhere.
std::optional<std::string_view> wiederfinden(Windowsdateien& d, const std::u16string& wurzel_end,
                                             std::u16string_view pfad, std::u16string_view relativ,
                                             uint64_t volumen, Windowseintrag& e) {
    switch (d.oeffnen(pfad, false, e)) {
    case Oeffnung::fehlt:
        return std::string_view();
    case Oeffnung::kein_zugriff:
        return GRUND_ZUGRIFF;
    case Oeffnung::fehler:
        return GRUND_NICHT_MOEGLICH;
    case Oeffnung::da:
        break;
    }
    if (e.volumen != volumen || e.endpfad != darunter(wurzel_end, relativ)) return GRUND_GEAENDERT;
    return std::nullopt;
}

} // namespace

std::optional<Dateistand> windows_stand(Windowsdateien& dateien, const Wurzelangabe& wurzel,
                                        std::u16string_view relativ) {
    const Wurzelbefund w = windows_wurzel(dateien, wurzel);
    if (w.grund || relativ.empty()) return std::nullopt;
    Windowseintrag e;
    if (wiederfinden(dateien, w.endpfad, darunter(wurzel.pfad, relativ), relativ, wurzel.geraet, e))
        return std::nullopt;
    Dateistand d;
    d.groesse = e.groesse;
    d.zeit = e.zeit;
    d.aenderung = e.aenderung;
    d.regulaer = !(e.attribute & (FILE_ATTRIBUTE_DIRECTORY_ | FILE_ATTRIBUTE_REPARSE_POINT_));
    d.geraet = e.volumen;
    d.kennung = e.kennung;
    return d;
}

bool einhaengung_darin(Lister& lister, std::u16string_view ordner) {
    std::unique_ptr<std::byte[]> puffer(new std::byte[LESEPUFFER_GROESSE]);
    std::vector<std::u16string> stapel{std::u16string(ordner)};
    Ordnerliste liste;
    while (!stapel.empty()) {
        const std::u16string p = std::move(stapel.back());
        stapel.pop_back();
        liste.leeren();
        liste.geraet_bekannt = false;
        if (lister.ordner_lesen(p, puffer.get(), liste) != 0) return true;
        for (const Ordnereintrag& e : liste.eintraege) {
            if (e.attribute & FILE_ATTRIBUTE_REPARSE_POINT_) {
                if (e.reparse_tag == IO_REPARSE_TAG_MOUNT_POINT_) return true;
                continue; // a link is moved as the link it is
            }
            if (!(e.attribute & FILE_ATTRIBUTE_DIRECTORY_)) continue;
            std::u16string unter = p;
            pfad_anfuegen(unter, liste.name(e));
            stapel.push_back(std::move(unter));
        }
    }
    return false;
}

PapierkorbErgebnis windows_verschieben_mit(Dateioperation& op, Windowsdateien& dateien, Lister& lister,
                                           const Verschiebeauftrag& auftrag, std::uintptr_t fenster) {
    const std::size_t n = auftrag.eintraege.size();
    PapierkorbErgebnis e;
    e.weg.assign(n, false);
    e.grund.assign(n, {});
    const Wurzelbefund w = windows_wurzel(dateien, auftrag.wurzel);
    std::vector<std::size_t> gehen;
    std::vector<std::u16string> pfade;
    for (std::size_t i = 0; i < n && !w.grund; ++i) {
        const PapierkorbAuftrag& a = auftrag.eintraege[i];
        if (!shell_pfad_eindeutig(a.pfad)) {
            e.grund[i] = GRUND_NAME_ENDUNG;
            continue;
        }
        Windowseintrag gefunden;
        if (auto g = wiederfinden(dateien, w.endpfad, a.pfad, a.relativ, auftrag.wurzel.geraet, gefunden)) {
            e.weg[i] = g->empty();
            e.grund[i] = *g;
            continue;
        }
        const bool ordner = gefunden.attribute & FILE_ATTRIBUTE_DIRECTORY_;
        const bool verweis =
            (gefunden.attribute & FILE_ATTRIBUTE_REPARSE_POINT_) && (gefunden.tag & REPARSE_NAME_SURROGATE);
        if (!kennung_passt(a.kennung, gefunden.kennung, auftrag.wurzel.aus_mft) || ordner != a.ordner ||
            verweis)
            e.grund[i] = GRUND_GEAENDERT;
        else if (ordner && einhaengung_darin(lister, a.pfad))
            e.grund[i] = GRUND_NICHT_MOEGLICH;
        else {
            gehen.push_back(i);
            pfade.push_back(a.pfad);
        }
    }
    if (w.grund)
        for (std::size_t i = 0; i < n; ++i) {
            e.weg[i] = w.grund->empty();
            e.grund[i] = *w.grund;
        }
    if (pfade.empty()) return e;
    const PapierkorbErgebnis v = papierkorb_verschieben_mit(op, pfade, fenster);
    for (std::size_t j = 0; j < gehen.size(); ++j) {
        e.weg[gehen[j]] = j < v.weg.size() && v.weg[j];
        if (j < v.grund.size()) e.grund[gehen[j]] = v.grund[j];
    }
    e.abgebrochen = v.abgebrochen;
    return e;
}
