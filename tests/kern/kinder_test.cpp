#include <gtest/gtest.h>

#include "ansichten_fixtur.hpp"
#include "kern/kinder.hpp"
#include "kern/klein.hpp"

using fixtur::Bau;
using fixtur::lesen;

namespace {

std::vector<uint32_t> ids_der_zeilen(const nlohmann::json& j) {
    std::vector<uint32_t> ids;
    for (auto& z : j["zeilen"])
        ids.push_back(z["id"]);
    return ids;
}

nlohmann::json antwort(const Baum& b, uint32_t id, std::optional<std::string_view> s) {
    auto e = kinder_antwort(b, id, s);
    EXPECT_TRUE(e.ok()) << e.fehler();
    return e.ok() ? lesen(e.wert()) : nlohmann::json{};
}

struct Gemischt : ::testing::Test {
    Bau t;
    uint32_t ordner_b, datei_a, b_txt, B_TXT, umlaut, z, leer;
    void SetUp() override {
        const uint64_t T1 = 1000, T2 = 2000, T3 = 3000;
        ordner_b = t.ordner(0, "b");
        t.datei(ordner_b, "x1", 20, ART_SONST, T2);
        t.datei(ordner_b, "x2", 20, ART_SONST, T1);
        t.datei(ordner_b, "x3", 10, ART_SONST, T1);
        datei_a = t.datei(0, "A", 100, ART_SONST, T1);
        b_txt = t.datei(0, "b.txt", 30, ART_DOKUMENT, T3);
        B_TXT = t.datei(0, "B.TXT", 30, ART_DOKUMENT, T3);
        umlaut = t.datei(0, "\xC3\x84hm", 10, ART_SONST, 0); // capital A with diaeresis
        z = t.datei(0, "z", 10, ART_SONST, T3);
        leer = t.ordner(0, "leer");
        t.fertig();
    }
};

TEST_F(Gemischt, EachOrderWithItsTies) {
    struct Fall {
        std::optional<std::string_view> sortierung;
        std::vector<uint32_t> erwartet;
    } faelle[] = {
        // stored: size descending, ties by id
        {std::nullopt, {datei_a, ordner_b, b_txt, B_TXT, umlaut, z, leer}},
        // folders first; b.txt and B.TXT keep their stored order; Ä after z
        {"name", {ordner_b, leer, datei_a, b_txt, B_TXT, z, umlaut}},
        // newest first, ties in stored order, missing times (0) last
        {"zeit", {b_txt, B_TXT, z, ordner_b, datei_a, umlaut, leer}},
        // file counts descending, ties in stored order
        {"dateien", {ordner_b, datei_a, b_txt, B_TXT, umlaut, z, leer}},
        // exact words only
        {"Zeit", {datei_a, ordner_b, b_txt, B_TXT, umlaut, z, leer}},
        {"groesse", {datei_a, ordner_b, b_txt, B_TXT, umlaut, z, leer}},
        {"", {datei_a, ordner_b, b_txt, B_TXT, umlaut, z, leer}},
    };
    for (auto& f : faelle) {
        auto j = antwort(t.b, 0, f.sortierung);
        EXPECT_EQ(ids_der_zeilen(j), f.erwartet) << (f.sortierung ? *f.sortierung : "null");
        EXPECT_EQ(j["mehr_anzahl"], 0);
        EXPECT_EQ(j["mehr_groesse"], 0);
        EXPECT_FALSE(j["zeilen"][0].contains("ort"));
    }
}

// The ASCII fast path lowers exactly A to Z: the letters at both ends and
// the characters just outside them ('@' before A, '[' after Z, '`' before a,
// '{' after z) keep their places.
TEST(KinderName, AsciiFastPathCoversAToZExactly) {
    Bau t;
    const char* namen[] = {"Z", "{", "A", "[", "z", "@", "`", "a", "Zz"};
    std::vector<uint32_t> ids;
    for (const char* n : namen)
        ids.push_back(t.datei(0, n, 10, ART_SONST, 0));
    t.fertig();
    // By lower-cased bytes, ties in stored (id) order: @ [ ` a(A, a) z(Z, z) zz {
    const std::vector<uint32_t> erwartet = {ids[5], ids[3], ids[6], ids[2], ids[7],
                                            ids[0], ids[4], ids[8], ids[1]};
    EXPECT_EQ(ids_der_zeilen(antwort(t.b, 0, "name")), erwartet);
}

TEST_F(Gemischt, FileOrEmptyFolderHasNoChildrenAndUnknownIdsAreGone) {
    for (uint32_t id : {datei_a, leer}) {
        auto j = antwort(t.b, id, "name");
        EXPECT_TRUE(j["zeilen"].empty());
        EXPECT_EQ(j["mehr_anzahl"], 0);
    }
    auto hinter = kinder_antwort(t.b, static_cast<uint32_t>(t.b.knoten.size()), std::nullopt);
    ASSERT_FALSE(hinter.ok());
    EXPECT_EQ(hinter.fehler(), "weg");
}

TEST_F(Gemischt, RemovedEntriesAreGoneAndAnswerWeg) {
    uint32_t x1 = t.b.knoten[ordner_b].erstes_kind;
    t.entfernen(ordner_b);
    for (uint32_t id : {ordner_b, x1}) {
        auto e = kinder_antwort(t.b, id, std::nullopt);
        ASSERT_FALSE(e.ok()) << id;
        EXPECT_EQ(e.fehler(), "weg");
    }
    auto ids = ids_der_zeilen(antwort(t.b, 0, std::nullopt));
    EXPECT_EQ(ids, (std::vector<uint32_t>{datei_a, b_txt, B_TXT, umlaut, z, leer}));

    // A removed entry that is still linked is not listed either.
    Knoten& k = t.b.knoten[z];
    k.flags |= ENTFERNT;
    ids = ids_der_zeilen(antwort(t.b, 0, "zeit"));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), z), 0);
}

// A folder of `n` files; the last in stored order is `letzte_flags`.
Baum breiter_ordner(std::size_t n, uint16_t letzte_flags = 0) {
    Bau t;
    for (std::size_t i = 0; i < n; ++i) {
        bool letzte = i + 1 == n;
        t.datei(0, "f" + std::to_string(i), letzte ? 7 : 1000 + i, ART_SONST, 0, letzte ? letzte_flags : 0);
    }
    return std::move(t.fertig());
}

TEST(KinderGrenze, TwoThousandRowsAndTheRestSummedUp) {
    struct Fall {
        std::size_t n;
        uint16_t flags;
        uint64_t mehr_anzahl, mehr_groesse;
    } faelle[] = {
        {2000, 0, 0, 0},
        {2001, 0, 1, 7},
        {2001, CLOUD, 1, 0}, // counted, but it has no effective size
        {2001, HARTLINK, 1, 0},
    };
    for (auto& f : faelle) {
        Baum b = breiter_ordner(f.n, f.flags);
        auto j = antwort(b, 0, std::nullopt);
        EXPECT_EQ(j["zeilen"].size(), std::min<std::size_t>(f.n, 2000)) << f.n;
        EXPECT_EQ(j["mehr_anzahl"], f.mehr_anzahl) << f.n;
        EXPECT_EQ(j["mehr_groesse"], f.mehr_groesse) << f.n;
    }
}

// With more children than rows the orders settle only the rows sent; they
// must still be exactly the first rows of a stable sort.
TEST(KinderGrenze, FirstRowsOfEveryOrderMatchAStableSort) {
    Bau t;
    const std::size_t n = 5000;
    uint64_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        std::string name =
            std::string(1, static_cast<char>("aAbBcC"[(x >> 33) % 6])) + std::to_string((x >> 40) % 50);
        uint16_t flags = (x >> 20) % 5 == 0 ? ORDNER : 0;
        uint32_t id = t.neu(0, text_zu_utf16(name), flags, (x >> 45) % 300, ART_SONST, (x >> 30) % 9);
        if (flags) t[id].dateien = static_cast<uint32_t>((x >> 50) % 4);
    }
    t.fertig();
    const Knoten* k = t.b.knoten.data();
    std::vector<uint32_t> gespeichert;
    for (uint32_t c = k[0].erstes_kind; c != KEIN; c = k[c].naechster)
        gespeichert.push_back(c);

    using Vor = std::function<bool(uint32_t, uint32_t)>;
    struct Fall {
        const char* sortierung;
        Vor vor;
    } faelle[] = {
        {"name",
         [&](uint32_t a, uint32_t b) {
             bool da = !(k[a].flags & ORDNER), db = !(k[b].flags & ORDNER);
             if (da != db) return da < db;
             return klein(knoten_name(t.b, a)) < klein(knoten_name(t.b, b));
         }},
        {"zeit", [&](uint32_t a, uint32_t b) { return k[a].zeit > k[b].zeit; }},
        {"dateien", [&](uint32_t a, uint32_t b) { return k[a].dateien > k[b].dateien; }},
    };
    for (auto& f : faelle) {
        std::vector<uint32_t> erwartet = gespeichert;
        std::stable_sort(erwartet.begin(), erwartet.end(), f.vor);
        uint64_t rest = 0;
        for (std::size_t i = 2000; i < n; ++i)
            rest += wirksame_groesse(k[erwartet[i]]);
        erwartet.resize(2000);

        auto j = antwort(t.b, 0, f.sortierung);
        EXPECT_EQ(ids_der_zeilen(j), erwartet) << f.sortierung;
        EXPECT_EQ(j["mehr_anzahl"], n - 2000);
        EXPECT_EQ(j["mehr_groesse"], rest) << f.sortierung;
    }
}

} // namespace
