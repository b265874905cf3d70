/*
 * Builds small trees by hand with `Bau`, turns single entries into rows with `zeile_bauen`, and
 * checks the JSON text that `zeile_als_wert` makes of them. Most checks read the text back through
 * `lesen` and look at keys; where key order or raw bytes matter, the text itself is compared. A
 * tree is filled first, then adjusted through `t[id]`, then closed with `fertig()`, and rows are
 * built after that. Entry 0 is the root, and the ids returned by the fixture are what rows report
 * as `id`.
 */
#include <gtest/gtest.h>

#include "ansichten_fixtur.hpp"
#include "kern/schutz.hpp"
#include "kern/zeilen.hpp"

using fixtur::Bau;
using fixtur::filetime_ms;
using fixtur::lesen;

namespace {

TEST(Zeile, EveryKeyOfAFileRow) {
    Bau t;
    // Size and allocated size differ on purpose, 1234 against 4096, so that a row which swaps the
    // two fails. Without the override the fixture gives both the same value, as the text-form test
    // below shows with 5 and 5.
    uint32_t daten = t.ordner(0, "Daten");
    uint32_t a = t.datei(daten, "bericht.pdf", 1234, ART_DOKUMENT, filetime_ms(1700000000123), VERSTECKT);
    t[a].belegt = 4096;
    t.fertig();

    auto j = lesen(zeile_als_wert(zeile_bauen(t.b, a, true)));
    // Counting the keys catches an additional one that the single checks would miss: twelve fixed
    // keys plus `ort`, which is there because the last argument asks for it.
    EXPECT_EQ(j.size(), 13u);
    EXPECT_EQ(j["id"], a);
    EXPECT_EQ(j["name"], "bericht.pdf");
    EXPECT_EQ(j["groesse"], 1234);
    EXPECT_EQ(j["belegt"], 4096);
    EXPECT_EQ(j["dateien"], 1);
    EXPECT_EQ(j["ordner"], false);
    EXPECT_EQ(j["art"], "dokument");
    EXPECT_EQ(j["zeit"], 1700000000123);
    EXPECT_EQ(j["kinder"], false);
    EXPECT_EQ(j["schutz"], "");
    EXPECT_EQ(j["eigen"], false);
    EXPECT_EQ(j["f"], VERSTECKT);
    EXPECT_EQ(j["ort"], fixtur::unter("Daten"));

    // The folder row: kind empty, children present, totals; without `ort`
    // when not asked.
    auto o = lesen(zeile_als_wert(zeile_bauen(t.b, daten, false)));
    EXPECT_EQ(o.size(), 12u);
    EXPECT_FALSE(o.contains("ort"));
    EXPECT_EQ(o["ordner"], true);
    EXPECT_EQ(o["art"], "");
    EXPECT_EQ(o["kinder"], true);
    EXPECT_EQ(o["dateien"], 1);
    EXPECT_EQ(o["groesse"], 1234);
    EXPECT_EQ(o["f"], ORDNER);
}

TEST(Zeile, TextFormHasNoWhiteSpaceAndTheTableOrder) {
    Bau t;
    uint32_t a = t.datei(0, "x", 5, ART_VIDEO, 0);
    t.fertig();
    // The raw text is compared because a parsed object no longer tells in which order the keys
    // stood or whether blanks lay between them.
    EXPECT_EQ(zeile_als_wert(zeile_bauen(t.b, a, false)),
              "{\"id\":1,\"name\":\"x\",\"groesse\":5,\"belegt\":5,\"dateien\":1,\"ordner\":false,\"art\":"
              "\"video\","
              "\"zeit\":0,\"kinder\":false,\"schutz\":\"\",\"eigen\":false,\"f\":0}");
}

// A FILETIME counts 100 ns steps from 1601, so 10000 steps make a millisecond. The cut must come
// before the shift to 1970: 110133216000005000 / 10000 is cut to 11013321600000, and minus
// 11644473600000 gives -631152000000. Shifting first and dividing afterwards would round towards
// zero to -631151999999. Dividing first also brings UINT64_MAX into the range of int64_t.
TEST(Zeile, TimesBecomeUnixMilliseconds) {
    struct Fall {
        uint64_t filetime;
        int64_t ms;
    } faelle[] = {
        {0, 0},                                          // missing stays 0, not 1601
        {UINT64_C(116444736000000000), 0},               // 1970-01-01
        {UINT64_C(116444736000009999), 0},               // below a millisecond is cut
        {UINT64_C(110133216000000000), -631152000000},   // 1950-01-01
        {UINT64_C(110133216000005000), -631152000000},   // cut on the FILETIME, not towards zero
        {1, -11644473600000},                            // 1601
        {UINT64_C(133485408000000000), 1704067200000},   // 2024-01-01
        {UINT64_MAX, 1844674407370955 - 11644473600000}, // no overflow at the top
    };
    for (auto& f : faelle)
        EXPECT_EQ(unix_millisekunden(f.filetime), f.ms) << f.filetime;

    Bau t;
    // A time before 1970 must also survive the way through the row and the JSON text with its
    // minus sign.
    uint32_t alt = t.datei(0, "alt", 1, ART_SONST, UINT64_C(110133216000000000));
    t.fertig();
    EXPECT_EQ(lesen(zeile_als_wert(zeile_bauen(t.b, alt, false)))["zeit"], -631152000000);
}

TEST(Zeile, ProtectionReasonAndWhetherItIsTheEntrysOwn) {
    Bau t;
    uint32_t win = t.ordner(0, "Windows");
    t[win].schutzgrund = SCHUTZ_WINDOWS;
    uint32_t drin = t.datei(win, "notepad.exe", 10, ART_PROGRAMM);
    t[drin].schutzgrund = SCHUTZ_WINDOWS; // passed down
    uint32_t link = t.ordner(0, "verknuepft", VERWEIS);
    uint32_t eigener_link = t.ordner(0, "spiele", VERWEIS);
    t[eigener_link].schutzgrund = SCHUTZ_SPIEL;
    uint32_t frei = t.datei(0, "frei.txt", 3, ART_DOKUMENT);
    t.fertig();

    // `eigen` is true for the file in the Windows folder too, although its reason was passed down:
    // what counts is that the entry itself carries a reason. A link with no reason set shows
    // "verweis", but a set reason such as SCHUTZ_SPIEL wins over that.
    struct Fall {
        uint32_t id;
        const char* schutz;
        bool eigen;
    } faelle[] = {
        {0, "grundordner", true}, {win, "windows", true},        {drin, "windows", true},
        {link, "verweis", true},  {eigener_link, "spiel", true}, {frei, "", false},
    };
    for (auto& f : faelle) {
        auto j = lesen(zeile_als_wert(zeile_bauen(t.b, f.id, true)));
        EXPECT_EQ(j["schutz"], f.schutz) << f.id;
        EXPECT_EQ(j["eigen"], f.eigen) << f.id;
    }
}

TEST(Zeile, FolderThatOnlyContainsSomethingProtected) {
    Bau t;
    uint32_t ordner = t.ordner(0, "Profil");
    uint32_t tief = t.ordner(ordner, "tief");
    uint32_t hive = t.datei(tief, "NTUSER.DAT", 10);
    // The reason is set on the file alone, two levels below the folder being asked. The folder row
    // therefore has to fetch "system" from below, and `eigen` stays false because the folder has
    // no reason of its own.
    t[hive].schutzgrund = SCHUTZ_SYSTEM;
    t[ordner].flags |= ENTHAELT;
    t[tief].flags |= ENTHAELT;
    t.fertig();
    auto j = lesen(zeile_als_wert(zeile_bauen(t.b, ordner, false)));
    EXPECT_EQ(j["eigen"], false);
    EXPECT_EQ(j["schutz"], "system");
}

TEST(Zeile, RootRowAndPlaceOfTheHoldingFolder) {
    Bau t;
    uint32_t a = t.ordner(0, "a");
    uint32_t b = t.ordner(a, "b");
    uint32_t c = t.datei(b, "c", 1);
    t.fertig();

    auto w = lesen(zeile_als_wert(zeile_bauen(t.b, 0, true)));
    EXPECT_EQ(w["name"], fixtur::wurzel());
    EXPECT_FALSE(w.contains("ort")) << "the root has no holding folder, even when asked";
    // `ort` names the folder that holds the entry, not the entry itself, so a child of the root
    // shows the root path and `c` shows the path ending in a\b.
    EXPECT_EQ(lesen(zeile_als_wert(zeile_bauen(t.b, a, true)))["ort"], fixtur::wurzel());
    EXPECT_EQ(lesen(zeile_als_wert(zeile_bauen(t.b, c, true)))["ort"], fixtur::unter("a\\b"));

    // A folder left without linked children (its last child removed).
    t.entfernen(c);
    EXPECT_EQ(lesen(zeile_als_wert(zeile_bauen(t.b, b, false)))["kinder"], false);
}

TEST(Zeile, AnyNameGivesValidJson) {
    Bau t;
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow;
    // unsplit, the "f" would become part of the number.
    std::u16string boese = u"a\"b\\c\nd\te\x01"
                           u"f/\x7f";
    boese += char16_t(0xD800); // lone high surrogate
    // Keeps the two surrogates apart. Side by side, 0xD800 and 0xDC80 would form a valid pair and
    // the case would test nothing.
    boese += u"g";
    boese += char16_t(0xDC80); // lone low surrogate, as a Linux name byte
    boese += u"\U0001F600";    // a valid pair stays
    uint32_t id = t.neu(0, boese, 0, 1, ART_SONST, 0);
    t.fertig();
    const std::string text = zeile_als_wert(zeile_bauen(t.b, id, true));
    nlohmann::json j;
    ASSERT_NO_THROW(j = lesen(text)) << text;
    // Each lone surrogate comes back as U+FFFD (EF BF BD), while the valid pair becomes one
    // four-byte UTF-8 character.
    EXPECT_EQ(j["name"], "a\"b\\c\nd\te\x01"
                         "f/\x7f\xEF\xBF\xBDg\xEF\xBF\xBD\xF0\x9F\x98\x80");

    // Every control unit from 0x00 to 0x1F, and the first unit after them,
    // written into a name and read back unchanged by a strict reader.
    for (unsigned c = 0; c <= 0x20; ++c) {
        Bau s;
        // Built unit by unit, since with c = 0 a name taken from a C string would end at the zero.
        std::u16string name = u"x";
        name += static_cast<char16_t>(c);
        name += u"y";
        uint32_t n = s.neu(0, name, 0, 1, ART_SONST, 0);
        s.fertig();
        const std::string zeile = zeile_als_wert(zeile_bauen(s.b, n, true));
        for (char roh : zeile)
            ASSERT_FALSE(static_cast<unsigned char>(roh) < 0x20)
                << "a raw control byte for " << c << ": " << zeile;
        nlohmann::json w;
        ASSERT_NO_THROW(w = lesen(zeile)) << c << ": " << zeile;
        EXPECT_EQ(w["name"], std::string("x") + static_cast<char>(c) + "y") << c;
    }
}

TEST(Zeile, RowListsAndKindSums) {
    Bau t;
    uint32_t a = t.datei(0, "a", 2);
    t.fertig();
    JsonText j;
    j.objekt_auf();
    zeilen_schreiben(j, "leer", {});
    zeilen_schreiben(j, "zeilen", {zeile_bauen(t.b, a, false), zeile_bauen(t.b, 0, false)});
    j.objekt_zu();
    auto v = lesen(j.text());
    EXPECT_EQ(v["leer"], nlohmann::json::array());
    ASSERT_EQ(v["zeilen"].size(), 2u);
    EXPECT_EQ(v["zeilen"][0]["id"], a);
    EXPECT_EQ(v["zeilen"][1]["id"], 0);
    // The first eleven characters show that the empty list is written as [] and is followed by a
    // comma.
    EXPECT_EQ(j.text().substr(0, 11), "{\"leer\":[],");

    // The largest 64-bit sum must appear digit for digit; passing it through a double or a signed
    // type would change it.
    EXPECT_EQ(artsumme_als_wert({3, UINT64_MAX}), "{\"anzahl\":3,\"groesse\":18446744073709551615}");
}

} // namespace
