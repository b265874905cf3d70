// The helper's result and progress formats, and the framing on the pipe.
#include <gtest/gtest.h>

#include "mft/helfer.hpp"
#include "satzbauer.hpp"

namespace {

// Entry 0 keeps the state that mft_tabelle_neu gives it, entry 1 is a file whose name takes pool
// units 0 to 2, and entry 2 is a directory whose name takes units 3 and 4. The surrogate pair
// counts as two units, so the pool is five long. The tests below patch bytes by these offsets and
// lengths, so a change here moves their expected results.
MftTabelle beispiel() {
    MftTabelle t = mft_tabelle_neu(3);
    t.eintraege[1] = {123456789012ull, 4096, 0x01D0000000000000ull, 5, 0, 0x20, 0xA000000C, 3, 1, 1, 0};
    t.eintraege[2] = {0, 0, 7, 5, 3, 0x10, 0, 2, 3, 1, 1};
    for (uint16_t u : {u'a', u'b', u'c', u'\xD83D', u'\xDE00'})
        t.namen.push_back(u);
    return t;
}

} // namespace

TEST(Helferdatei, RoundTripsEveryField) {
    MftTabelle t = beispiel();
    // Set so that the check for an empty methode after reading proves that the file does not carry
    // it.
    t.methode = "laufwerk";
    Roh b = helferdatei_schreiben(t);
    // 24 header bytes, 44 per record and 2 per name unit: 24 + 132 + 10 = 166.
    EXPECT_EQ(b.size(), 24u + 44 * 3 + 2 * 5);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "QUARNMF1");
    EXPECT_EQ(b[24 + 44 * 2 + 11], 3) << "merkmale = ordner * 2 + benutzt";
    auto z = helferdatei_lesen(b);
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->methode.empty());
    ASSERT_EQ(z->eintraege.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const MftEintrag &a = t.eintraege[i], &e = z->eintraege[i];
        // The size in entry 1 is above 2^32, so a field cut to 32 bits on the way would show here.
        EXPECT_EQ(std::tie(a.groesse, a.belegt, a.zeit, a.eltern, a.name_start, a.attribute, a.reparse_tag,
                           a.name_laenge, a.namensraum, a.benutzt, a.ordner),
                  std::tie(e.groesse, e.belegt, e.zeit, e.eltern, e.name_start, e.attribute, e.reparse_tag,
                           e.name_laenge, e.namensraum, e.benutzt, e.ordner))
            << i;
    }
    EXPECT_EQ(z->namen, t.namen);
}

TEST(Helferdatei, RefusesWhatIsNotAValidResult) {
    Roh leer = helferdatei_schreiben(mft_tabelle_neu(0));
    ASSERT_EQ(leer.size(), 24u);
    ASSERT_TRUE(helferdatei_lesen(leer));
    EXPECT_TRUE(helferdatei_lesen(leer)->eintraege.empty());

    Roh gut = helferdatei_schreiben(beispiel());
    struct F {
        const char* name;
        std::function<void(Roh&)> aendern;
        bool gueltig;
    };
    // The record count is at byte 8 and the pool length at byte 16. The count 0x06 << 56 times 44
    // wraps to 2^59, 2^63 units times 2 wrap to 0, and twice 0x7FFF... still fits but wraps once
    // the 156 bytes of header and records are added. Entry 1 has a name of 3 units in a pool of 5:
    // start 2 ends at 5 and passes, start 3 ends at 6 and fails.
    const std::vector<F> faelle = {
        {"one byte more", [](Roh& b) { b.push_back(0); }, false},
        {"one byte less", [](Roh& b) { b.pop_back(); }, false},
        {"another magic", [](Roh& b) { b[7] = '2'; }, false},
        {"shorter than the header", [](Roh& b) { b.resize(23); }, false},
        {"a record count whose size overflows", [](Roh& b) { le(b, 8, 0x0600000000000000ull, 8); }, false},
        {"a pool length of 2^63", [](Roh& b) { le(b, 16, 0x8000000000000000ull, 8); }, false},
        {"a pool length whose bytes pass 64 bits with the records",
         [](Roh& b) { le(b, 16, 0x7FFFFFFFFFFFFFFFull, 8); }, false},
        {"merkmale 0xFF", [](Roh& b) { b[24 + 44 + 11] = 0xFF; }, true},
        {"a name ending exactly at the pool's end", [](Roh& b) { le(b, 24 + 44 + 4, 2, 4); }, true},
        {"a name one past the pool's end", [](Roh& b) { le(b, 24 + 44 + 4, 3, 4); }, false},
        {"no name, its start beyond the pool",
         [](Roh& b) {
             // A record without a name is not held against the pool, so even start 9999 is
             // accepted.
             b[24 + 44 + 10] = 255;
             le(b, 24 + 44 + 4, 9999, 4);
         },
         true},
    };
    for (const F& f : faelle) {
        Roh b = gut;
        f.aendern(b);
        EXPECT_EQ(helferdatei_lesen(b).has_value(), f.gueltig) << f.name;
    }
    // Surplus bits are accepted, but both flags must come out as exactly 1, not as the raw byte.
    Roh b = gut;
    b[24 + 44 + 11] = 0xFF;
    auto z = helferdatei_lesen(b);
    EXPECT_EQ(z->eintraege[1].benutzt, 1);
    EXPECT_EQ(z->eintraege[1].ordner, 1);
}

TEST(Stand, TwoDecimalNumbersAndOneBlank) {
    EXPECT_EQ(stand_text(1u << 20, 200u << 20), "1048576 209715200");
    EXPECT_EQ(stand_text(0, 0), "0 0");
}

TEST(Rohrleser, TakesMessagesInAnyPiecesAndRefusesBrokenFraming) {
    Roh strom;
    for (Roh teil : {rohr_stand(1, 100), rohr_stand(50, 100)})
        strom.insert(strom.end(), teil.begin(), teil.end());
    Roh ergebnis = helferdatei_schreiben(beispiel());
    Roh kopf = rohr_ergebnis_kopf(ergebnis.size());
    strom.insert(strom.end(), kopf.begin(), kopf.end());
    strom.insert(strom.end(), ergebnis.begin(), ergebnis.end());
    // Pieces of one byte cut through message heads and numbers, so the reader has to keep partial
    // input between calls. The last size delivers the whole stream in one call.
    for (std::size_t stueck : {std::size_t(1), std::size_t(7), strom.size()}) {
        Rohrleser r;
        for (std::size_t i = 0; i < strom.size(); i += stueck) {
            const std::size_t n = std::min(stueck, strom.size() - i);
            ASSERT_TRUE(r.nehmen(Bytes(strom.data() + i, n))) << stueck;
            if (i + n <= 17) EXPECT_FALSE(r.fertig);
        }
        EXPECT_TRUE(r.fertig);
        // The later progress message replaces the earlier one.
        EXPECT_EQ(r.stand, std::make_pair(uint64_t(50), uint64_t(100)));
        EXPECT_EQ(r.ergebnis, ergebnis);
        EXPECT_FALSE(r.fehler);
    }
    Rohrleser f;
    Roh fehler = rohr_fehler("mft:kopf");
    ASSERT_TRUE(f.nehmen(fehler));
    EXPECT_TRUE(f.fertig);
    EXPECT_EQ(*f.fehler, "mft:kopf");
    EXPECT_FALSE(f.nehmen(Roh{'S'})) << "nothing may follow the last message";

    Rohrleser unbekannt;
    EXPECT_FALSE(unbekannt.nehmen(Roh{'X', 1, 2}));
    Rohrleser riesig;
    // The announced length is judged when the header arrives, before any payload. The limit itself
    // is still allowed.
    EXPECT_FALSE(riesig.nehmen(rohr_ergebnis_kopf(ROHR_ERGEBNIS_HOECHSTENS + 1)));
    Rohrleser an_der_grenze;
    EXPECT_TRUE(an_der_grenze.nehmen(rohr_ergebnis_kopf(ROHR_ERGEBNIS_HOECHSTENS)));
    EXPECT_FALSE(an_der_grenze.fertig);
}
