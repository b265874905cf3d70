#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

#include "ansichten_fixtur.hpp"
#include "kern/loeschen.hpp"
#include "kern/text.hpp"

using fixtur::Bau;

namespace {

// The oracle: totals summed afresh over the nodes still present, and each
// folder's chain compared with its present children in the stored order.
void wie_frisch_abgeschlossen(const Baum& b) {
    EXPECT_EQ(baum_pruefen(b), "");
    const auto& k = b.knoten;
    const std::size_t n = k.size();
    std::vector<uint64_t> groesse(n), belegt(n), dateien(n);
    std::vector<std::vector<uint32_t>> kinder(n);
    for (std::size_t i = n - 1; i >= 1; --i) {
        if (k[i].flags & ENTFERNT) continue;
        if (!(k[i].flags & ORDNER)) {
            groesse[i] = k[i].groesse;
            belegt[i] = k[i].belegt;
            dateien[i] = k[i].dateien;
        }
        const uint32_t p = k[i].eltern;
        kinder[p].push_back(static_cast<uint32_t>(i));
        groesse[p] += wirksame_groesse(k[i]) == 0 ? 0 : groesse[i];
        belegt[p] += wirksam_belegt(k[i]) == 0 ? 0 : belegt[i];
        dateien[p] += dateien[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        if ((k[i].flags & ENTFERNT) || !(k[i].flags & ORDNER)) continue;
        SCOPED_TRACE("folder " + std::to_string(i));
        EXPECT_EQ(k[i].groesse, groesse[i]);
        EXPECT_EQ(k[i].belegt, belegt[i]);
        EXPECT_EQ(k[i].dateien, dateien[i]);
        std::vector<uint32_t> erwartet = kinder[i];
        nach_groesse_sortieren(erwartet, k);
        std::vector<uint32_t> kette;
        for (uint32_t c = k[i].erstes_kind; c != KEIN; c = k[c].naechster)
            kette.push_back(c);
        ASSERT_EQ(kette, erwartet);
    }
}

// One entry gone to the recycle bin, the tree updated as after any move.
void eintrag_entfernen(Baum& b, uint32_t id) {
    const std::vector<PapierkorbAuftrag> auftrag{{knoten_pfad(b, id), id, wirksame_groesse(b.knoten[id])}};
    LoeschErgebnis e;
    verschiebung_anwenden(b, auftrag, PapierkorbErgebnis{{true}, {}, false}, true, e);
}

bool unter(const Baum& b, uint32_t id, uint32_t vorfahr) {
    for (uint32_t e = id; e != KEIN; e = b.knoten[e].eltern)
        if (e == vorfahr) return true;
    return false;
}

TEST(VerschiebungAnwenden, ARandomTreeAfterRemovalsIsWhatFinishingWouldGive) {
    // Removals of files, folders, nodes without an effective size, and of a
    // node whose folder is removed afterwards.
    Baum b = fixtur::kachel_baum(5000);
    uint64_t x = 12345;
    std::vector<uint32_t> weg;
    for (int i = 0; i < 120; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const uint32_t id = 1 + static_cast<uint32_t>((x >> 33) % (b.knoten.size() - 1));
        if (b.knoten[id].flags & ENTFERNT) continue;
        eintrag_entfernen(b, id);
        weg.push_back(id);
    }
    ASSERT_GT(weg.size(), 50u);
    for (uint32_t id = 0; id < b.knoten.size(); ++id) {
        bool soll = false;
        for (uint32_t w : weg)
            soll = soll || unter(b, id, w);
        ASSERT_EQ(static_cast<bool>(b.knoten[id].flags & ENTFERNT), soll) << id;
    }
    wie_frisch_abgeschlossen(b);
}

TEST(VerschiebungAnwenden, ABatchOfRemovalsLeavesWhatFinishingWouldGive) {
    // Many entries of one move at once, in one folder and in many, a file
    // before its folder and a folder before its file.
    for (uint64_t saat : {1u, 2u, 3u}) {
        SCOPED_TRACE(saat);
        Baum b = fixtur::kachel_baum(6000);
        uint64_t x = saat * 0x9E3779B97F4A7C15ULL;
        std::vector<PapierkorbAuftrag> auftraege;
        for (int i = 0; i < 400; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            const uint32_t id = 1 + static_cast<uint32_t>(x % (b.knoten.size() - 1));
            auftraege.push_back({knoten_pfad(b, id), id, wirksame_groesse(b.knoten[id])});
        }
        std::vector<uint32_t> weg;
        for (const auto& a : auftraege)
            weg.push_back(a.id);
        LoeschErgebnis e;
        verschiebung_anwenden(
            b, auftraege, PapierkorbErgebnis{std::vector<bool>(auftraege.size(), true), {}, false}, true, e);
        EXPECT_EQ(e.entfernt, auftraege.size());
        for (uint32_t id = 0; id < b.knoten.size(); ++id) {
            bool soll = false;
            for (uint32_t w : weg)
                soll = soll || unter(b, id, w);
            ASSERT_EQ(static_cast<bool>(b.knoten[id].flags & ENTFERNT), soll) << id;
        }
        wie_frisch_abgeschlossen(b);
    }
}

TEST(VerschiebungAnwenden, AFolderOfAThousandFiles) {
    Bau t;
    const uint32_t a = t.ordner(0, "a");
    const uint32_t b = t.ordner(a, "b");
    const uint32_t gross = t.ordner(b, "gross");
    for (int i = 0; i < 1000; ++i)
        t.datei(gross, "f" + std::to_string(i), 10 + i);
    const uint32_t rest = t.datei(b, "rest", 7);
    t.fertig();
    const uint32_t d = t[gross].dateien;
    ASSERT_EQ(d, 1000u);
    const uint32_t vorher_a = t[a].dateien;
    eintrag_entfernen(t.b, gross);
    EXPECT_EQ(t[a].dateien, vorher_a - d);
    EXPECT_EQ(t[0].dateien, 1u);
    EXPECT_EQ(t[b].erstes_kind, rest);
    EXPECT_EQ(t[rest].naechster, KEIN);
    for (uint32_t id = gross; id < t.b.knoten.size() - 1; ++id)
        ASSERT_TRUE(t[id].flags & ENTFERNT) << id;
    EXPECT_EQ(t[gross].eltern, b) << "a removed node keeps its parent";
    wie_frisch_abgeschlossen(t.b);
}

TEST(VerschiebungAnwenden, AncestorsStopAtZeroAndSizelessEntriesLowerOnlyTheCount) {
    Bau t;
    const uint32_t o = t.ordner(0, "o");
    const uint32_t c = t.datei(o, "wolke", 5000, ART_SONST, 0, CLOUD);
    const uint32_t f = t.datei(o, "f", 300);
    t.fertig();
    EXPECT_EQ(t[o].groesse, 300u);
    eintrag_entfernen(t.b, c);
    EXPECT_EQ(t[o].groesse, 300u);
    EXPECT_EQ(t[o].dateien, 1u);
    // A total that is already too small (a tree changed behind the scan).
    t[o].groesse = 100;
    t[0].groesse = 100;
    eintrag_entfernen(t.b, f);
    EXPECT_EQ(t[o].groesse, 0u);
    EXPECT_EQ(t[0].groesse, 0u);
    EXPECT_EQ(t[o].erstes_kind, KEIN);
}

TEST(VerschiebungAnwenden, CountsWhatLeftAndNamesWhatStayed) {
    Bau t;
    const uint32_t a = t.datei(0, "a", 10);
    const uint32_t b = t.datei(0, "b", 20);
    const uint32_t c = t.datei(0, "c", 30);
    t.fertig();
    std::vector<PapierkorbAuftrag> auftraege = {
        {knoten_pfad(t.b, a), a, 10}, {knoten_pfad(t.b, b), b, 20}, {knoten_pfad(t.b, c), c, 30}};
    // The move says why the one that stayed did.
    PapierkorbErgebnis verschoben{{true, false, true}, {"", GRUND_NAME_ZU_LANG, ""}, true};

    // Another tree was installed meanwhile: counted, no node touched, and the
    // names come from the paths.
    Baum anderer = t.b;
    LoeschErgebnis fremd;
    verschiebung_anwenden(anderer, auftraege, verschoben, false, fremd);
    EXPECT_EQ(fremd.entfernt, 2u);
    EXPECT_EQ(fremd.groesse, 40u);
    ASSERT_EQ(fremd.fehler.size(), 1u);
    EXPECT_EQ(fremd.fehler[0].name, "b");
    for (std::size_t i = 0; i < anderer.knoten.size(); ++i) {
        EXPECT_EQ(anderer.knoten[i].flags, t.b.knoten[i].flags);
        EXPECT_EQ(anderer.knoten[i].groesse, t.b.knoten[i].groesse);
    }

    LoeschErgebnis e;
    verschiebung_anwenden(t.b, auftraege, verschoben, true, e);
    EXPECT_EQ(e.entfernt, 2u);
    EXPECT_EQ(e.groesse, 40u);
    ASSERT_EQ(e.fehler.size(), 1u);
    EXPECT_EQ(e.fehler[0].name, "b");
    EXPECT_EQ(e.fehler[0].grund, "name_zu_lang");
    EXPECT_TRUE(t[a].flags & ENTFERNT);
    EXPECT_FALSE(t[b].flags & ENTFERNT);
    EXPECT_EQ(t[0].groesse, 20u);
    // A shorter answer than orders counts only what it covers.
    LoeschErgebnis kurz;
    verschiebung_anwenden(t.b, auftraege, PapierkorbErgebnis{{false}, {}, false}, true, kurz);
    EXPECT_EQ(kurz.entfernt, 0u);
    ASSERT_EQ(kurz.fehler.size(), 1u);
    EXPECT_EQ(kurz.fehler[0].grund, "nicht_moeglich") << "a move that names no reason";
    // The keys in the answer's order.
    EXPECT_EQ(
        loeschergebnis_als_json(e),
        R"({"entfernt":2,"groesse":40,"fehler":[{"name":"b","grund":"name_zu_lang"}],"abgebrochen":false})");
}

// ---- duplicate mode ---------------------------------------------------------------
struct Gruppe {
    std::vector<uint32_t> ids;
};

struct Dupwelt {
    Bau t;
    std::vector<uint32_t> kopie; // three copies of one file, then two of another
    std::map<uint32_t, Dateistand> platte;
    std::map<uint32_t, Vergleichswert> verglichen;
    Dupwelt() {
        for (int i = 0; i < 5; ++i)
            kopie.push_back(t.datei(0, "k" + std::to_string(i), 100, ART_SONST, 1000 + i));
        t.fertig();
        for (uint32_t id : kopie) {
            platte[id] = {100, 1000 + id, true, 1, 500 + id, 7000 + id};
            verglichen[id] = {100, 1000 + id, 1, 500 + id, 7000 + id};
        }
    }
    Duplikatfragen fragen() {
        Duplikatfragen f;
        f.stand = [this](uint32_t id) -> std::optional<Dateistand> {
            auto it = platte.find(id);
            if (it == platte.end()) return std::nullopt;
            return it->second;
        };
        f.vergleich = [this](uint32_t id) -> std::optional<Vergleichswert> {
            auto it = verglichen.find(id);
            if (it == verglichen.end()) return std::nullopt;
            return it->second;
        };
        return f;
    }
    std::vector<Gruppe> gruppen() { return {{{kopie[0], kopie[1], kopie[2]}}, {{kopie[3], kopie[4]}}}; }
};

struct Dupfall {
    const char* name;
    std::vector<int> gewaehlt; // indices into kopie
    std::function<void(Dupwelt&)> aendern;
    std::vector<int> bleibt_erlaubt;
    std::vector<std::pair<int, std::string>> fehler;
};

TEST(DuplikateFiltern, EveryGroupKeepsOneUnchangedCopy) {
    auto k = [](Dupwelt& w, int i) { return w.kopie[i]; };
    const std::vector<Dupfall> faelle = {
        {"two of three chosen, the third safe", {0, 1}, nullptr, {0, 1}, {}},
        {"all three chosen",
         {0, 1, 2},
         nullptr,
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}, {2, "letzte_kopie"}}},
        {"the third changed on disk",
         {0, 1},
         [&](Dupwelt& w) { w.platte[k(w, 2)].zeit += 1; },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"the third is gone",
         {0, 1},
         [&](Dupwelt& w) { w.platte.erase(k(w, 2)); },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"the third removed from the tree",
         {0, 1},
         [&](Dupwelt& w) { w.t.entfernen(k(w, 2)); },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"the third has no recorded state",
         {0, 1},
         [&](Dupwelt& w) { w.verglichen.erase(k(w, 2)); },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"a chosen copy changed while another is safe",
         {0, 1},
         [&](Dupwelt& w) { w.platte[k(w, 1)].groesse = 101; },
         {0},
         {{1, "geaendert"}}},
        {"the safe copy is now a link",
         {0, 1},
         [&](Dupwelt& w) { w.platte[k(w, 2)].regulaer = false; },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"the safe copy is a hard link of a chosen one",
         {0, 1},
         [&](Dupwelt& w) {
             w.platte[k(w, 2)].kennung = w.platte[k(w, 1)].kennung;
             w.verglichen[k(w, 2)].kennung = w.platte[k(w, 1)].kennung;
         },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"the same file number on another device is another file",
         {0, 1},
         [&](Dupwelt& w) {
             for (auto* s : {&w.platte[k(w, 2)].geraet, &w.verglichen[k(w, 2)].geraet})
                 *s = 2;
             w.platte[k(w, 2)].kennung = w.verglichen[k(w, 2)].kennung = w.platte[k(w, 1)].kennung;
         },
         {0, 1},
         {}},
        {"the safe copy rewritten with its size and time set back",
         {0, 1},
         [&](Dupwelt& w) { w.platte[k(w, 2)].aenderung += 1; },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"another file of the same size and time in the safe copy's place",
         {0, 1},
         [&](Dupwelt& w) { w.platte[k(w, 2)].kennung += 100; },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"a comparison that recorded no identity proves nothing",
         {0, 1},
         [&](Dupwelt& w) {
             for (uint32_t id : w.kopie)
                 w.verglichen[id].kennung = w.platte[id].kennung = 0;
         },
         {},
         {{0, "letzte_kopie"}, {1, "letzte_kopie"}}},
        {"a chosen copy whose change time moved",
         {0, 1},
         [&](Dupwelt& w) { w.platte[k(w, 0)].aenderung += 1; },
         {1},
         {{0, "geaendert"}}},
        {"a candidate of no group stays and says so",
         {0},
         [&](Dupwelt& w) { w.kopie[0] = w.t.datei(0, "x", 1); },
         {},
         {{0, "keine_gruppe"}}},
        {"groups are decided apart", {0, 3, 4}, nullptr, {0}, {{3, "letzte_kopie"}, {4, "letzte_kopie"}}},
    };
    for (const Dupfall& f : faelle) {
        SCOPED_TRACE(f.name);
        Dupwelt w;
        if (f.aendern) f.aendern(w);
        std::vector<uint32_t> kandidaten;
        for (int i : f.gewaehlt)
            kandidaten.push_back(w.kopie[i]);
        std::vector<Fehlschlag> fehler;
        auto gruppen = w.gruppen();
        if (std::string(f.name).find("no group") != std::string::npos) gruppen = {{{1, 2}}};
        auto bleibt = duplikate_filtern(w.t.b, kandidaten, gruppen, w.fragen(), fehler);
        std::vector<uint32_t> soll;
        for (int i : f.bleibt_erlaubt)
            soll.push_back(w.kopie[i]);
        EXPECT_EQ(bleibt, soll);
        ASSERT_EQ(fehler.size(), f.fehler.size());
        for (std::size_t i = 0; i < fehler.size(); ++i) {
            EXPECT_EQ(fehler[i].name, knoten_name(w.t.b, w.kopie[f.fehler[i].first]));
            EXPECT_EQ(fehler[i].grund, f.fehler[i].second);
        }
    }
}

} // namespace
