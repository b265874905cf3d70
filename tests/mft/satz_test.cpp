// Record parsing: the update sequence and the merge of one record into the
// table, over records built byte by byte.
#include <gtest/gtest.h>

#include <functional>

#include "mft/satz.hpp"
#include "satzbauer.hpp"

namespace {

// The attribute `a` cut or stretched to `alen` bytes (its length field too).
Roh auf_laenge(Roh a, std::size_t alen) {
    // Shortening cuts header fields off the end, and stretching fills with zeros. The length at
    // byte 4 must change as well, because the parser steps from attribute to attribute by it.
    a.resize(alen, 0);
    le(a, 4, alen, 4);
    return a;
}

// The valid length is set equal to the size. The value in gesamt is the total that counts for a
// compressed stream, and a vcn above 0 makes this a later piece of a stream, whose sizes must not
// be taken.
Roh daten_nr(uint64_t belegt, uint64_t groesse, uint16_t flags = 0, uint64_t gesamt = 0, uint64_t vcn = 0) {
    Nichtresident x;
    x.belegt = belegt;
    x.groesse = groesse;
    x.gueltig = groesse;
    x.flags = flags;
    x.gesamt_belegt = gesamt;
    x.start_vcn = vcn;
    x.laeufe = laufliste({{4, 100}});
    return nichtresident(x);
}

// Parses the records in order into a table of n entries.
MftTabelle auswerten(std::size_t n, const std::vector<std::pair<uint32_t, Satzbauer>>& saetze) {
    // The records go into one table in the order given, so a later one meets what an earlier one
    // left behind. Several cases depend on that order.
    MftTabelle t = mft_tabelle_neu(n);
    for (const auto& [nummer, bauer] : saetze) {
        Roh r = bauer.bytes();
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot
        // stand in a function that returns a table.
        EXPECT_TRUE(fixup_anwenden(r, r.size())) << "record " << nummer;
        satz_auswerten(t, nummer, r, r.size());
    }
    return t;
}

std::u16string name_von(const MftTabelle& t, uint32_t i) {
    const MftEintrag& e = t.eintraege[i];
    // An entry without a name is told by its namespace. Start and length count UTF-16 units, not
    // bytes.
    if (e.namensraum == KEIN_NAME) return u"<none>";
    return std::u16string(t.namen.begin() + e.name_start, t.namen.begin() + e.name_start + e.name_laenge);
}

// The standard information comes first and the name last. The bounds test relies on this when it
// patches attribute.front() and attribute.back(), and on the time 1234 to show that the first
// attribute was parsed.
Satzbauer datei(std::u16string name, uint64_t eltern = 5) {
    Satzbauer b;
    b.dazu(standard(1234, 0x20)).dazu(dateiname(eltern, name));
    return b;
}

// One merge case: n is the size of the table, saetze are parsed in order into it, and pruefen sees
// the table after the last of them.
struct Fall {
    const char* name;
    std::size_t n;
    std::vector<std::pair<uint32_t, Satzbauer>> saetze;
    std::function<void(const MftTabelle&)> pruefen;
};

} // namespace

TEST(Fixup, ChecksAndRepairsEveryWholeStride) {
    struct F {
        const char* name;
        std::size_t groesse;
        int anzahl;
        uint16_t usa_off;
        std::size_t len;
        std::function<void(Roh&)> brechen;
        bool erwartet;
    };
    // The array takes two bytes per count, one entry for the check value and one for each 512-byte
    // stride, so 1024 bytes need 3 and 4096 bytes need 9. With count 3 it is 6 bytes long: from
    // 1018 it ends at 1024 and passes, from 1019 it ends at 1025 and fails. With len 48 no whole
    // stride fits, so there is no stride end to compare.
    const std::vector<F> faelle = {
        {"count 1 accepts and changes nothing", 1024, 1, 48, 1024, nullptr, true},
        {"1024 bytes, count 3: two strides", 1024, 3, 48, 1024, nullptr, true},
        {"len 1024, count 5: surplus entries unused", 1024, 5, 48, 1024, nullptr, true},
        {"4096-byte record, count 9", 4096, 9, 48, 4096, nullptr, true},
        {"len below 48", 1024, 3, 48, 47, nullptr, false},
        {"len exactly 48 with the array inside", 1024, 3, 40, 48, nullptr, true},
        {"signature not FILE", 1024, 3, 48, 1024, [](Roh& r) { r[0] = 'B'; }, false},
        {"count 0", 1024, 0, 48, 1024, nullptr, false},
        {"array ends exactly at len", 1024, 3, 1018, 1024, nullptr, true},
        {"array ends one past len", 1024, 3, 1019, 1024, nullptr, false},
        {"first stride wrong", 1024, 3, 48, 1024, [](Roh& r) { r[510] ^= 1; }, false},
    };
    for (const F& f : faelle) {
        SCOPED_TRACE(f.name);
        Satzbauer b;
        b.groesse = f.groesse;
        b.usa_anzahl = f.anzahl;
        b.usa_off = f.usa_off;
        b.erstes_attribut = 56;
        b.nachher = f.brechen;
        Roh r = b.bytes();
        EXPECT_EQ(fixup_anwenden(r, f.len), f.erwartet);
    }
}

TEST(Fixup, RestoresTheStrideEndsAndLeavesTheFirstPatchedOnASecondMismatch) {
    Satzbauer b;
    b.groesse = 1024;
    // Bytes that the update sequence hides at both stride ends.
    Roh r = b.bytes();
    // The array starts at byte 48 with the check value, so the saved bytes of stride 0 are at 50
    // and 51, and those of stride 1 at 52 and 53.
    r[48 + 2] = 0x11, r[48 + 3] = 0x22; // what stride 0's end holds
    r[48 + 4] = 0x33, r[48 + 5] = 0x44; // what stride 1's end holds
    // The repaired copy is separate, because the fixup works in place and the second half of the
    // test needs the bytes as they were.
    Roh gut = r;
    ASSERT_TRUE(fixup_anwenden(gut, 1024));
    EXPECT_EQ(gut[510], 0x11);
    EXPECT_EQ(gut[511], 0x22);
    EXPECT_EQ(gut[1022], 0x33);
    EXPECT_EQ(gut[1023], 0x44);

    r[1022] ^= 0xFF; // the second stride's check fails
    // Strides are checked and patched one after the other, so a refusal can leave the buffer half
    // changed. A caller must not take a refused record for its original bytes.
    EXPECT_FALSE(fixup_anwenden(r, 1024));
    EXPECT_EQ(r[510], 0x11) << "the first stride stays patched";
    EXPECT_EQ(r[511], 0x22);

    // Count 1: nothing is changed.
    Satzbauer eins;
    // A count of 1 is the check value alone, with no saved bytes to put back.
    eins.usa_anzahl = 1;
    Roh e = eins.bytes();
    Roh vorher = e;
    EXPECT_TRUE(fixup_anwenden(e, 1024));
    EXPECT_EQ(e, vorher);
}

TEST(SatzAuswerten, MergesRecordsAsTheEdgeCasesSay) {
    std::vector<Fall> faelle;
    {
        Satzbauer frei = datei(u"neu");
        // Bit 0 of the flags means in use. With it clear, the name "neu" must not replace "alt",
        // and the entry must not lose its benutzt mark.
        frei.flags = 0;
        faelle.push_back({"a record not in use changes nothing, even a filled entry",
                          10,
                          {{7, datei(u"alt")}, {7, frei}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(name_von(t, 7), u"alt");
                              EXPECT_EQ(t.eintraege[7].benutzt, 1);
                          }});
    }
    {
        Satzbauer ordner = datei(u"o");
        // 3 sets bit 0, in use, and bit 1, directory.
        ordner.flags = 3;
        faelle.push_back({"directory flag gives ordner 1, without it 0",
                          10,
                          {{6, ordner}, {7, datei(u"d")}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(t.eintraege[6].ordner, 1);
                              EXPECT_EQ(t.eintraege[6].benutzt, 1);
                              EXPECT_EQ(t.eintraege[7].ordner, 0);
                          }});
    }
    {
        Satzbauer erw;
        // A base reference has the record number in its low 48 bits and the sequence number in the
        // top 16, so this names record 7.
        erw.basis = 7 | (uint64_t(3) << 48);
        // In use and directory are set on purpose: the flags of an extension record must reach
        // neither entry 7 nor entry 8.
        erw.flags = 3;
        erw.dazu(daten_nr(8192, 5000));
        faelle.push_back(
            {"an extension record fills its base's entry only", 10, {{8, erw}}, [](const MftTabelle& t) {
                 EXPECT_EQ(t.eintraege[7].groesse, 5000u);
                 EXPECT_EQ(t.eintraege[7].benutzt, 0);
                 EXPECT_EQ(t.eintraege[7].ordner, 0);
                 EXPECT_EQ(t.eintraege[8].benutzt, 0);
                 EXPECT_EQ(t.eintraege[8].groesse, 0u);
             }});
    }
    {
        Satzbauer erw;
        // Ten entries are numbered 0 to 9, so 10 is the first number outside the table.
        erw.basis = 10;
        erw.dazu(daten_nr(8192, 5000));
        faelle.push_back({"an extension whose base is beyond the table is ignored",
                          10,
                          {{9, erw}},
                          [](const MftTabelle& t) {
                              for (const MftEintrag& e : t.eintraege)
                                  EXPECT_EQ(e.groesse, 0u);
                          }});
    }
    {
        // Base reference: record 0, sequence 1 — an extension of $MFT.
        Satzbauer mft0;
        mft0.flags = 1;
        mft0.dazu(standard(1, 6)).dazu(dateiname(5, u"$MFT", 3)).dazu(daten_nr(1 << 20, 1 << 20));
        Satzbauer erw;
        // The record number in this reference is 0, which looks like no base at all once the
        // sequence is masked off. The test for an extension therefore has to use the whole value,
        // here 2^48.
        erw.basis = uint64_t(1) << 48;
        // A later piece, starting at VCN 256 with sizes of 0. It must not overwrite the 1 MiB that
        // record 0 has already set.
        erw.dazu(daten_nr(0, 0, 0, 0, 256));
        faelle.push_back({"an extension of record 0 is told by its whole base reference",
                          40,
                          {{0, mft0}, {30, erw}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(t.eintraege[0].groesse, 1u << 20);
                              EXPECT_EQ(t.eintraege[30].benutzt, 0) << "not a base record of its own";
                          }});
    }
    {
        Satzbauer b;
        b.dazu(dateiname(5, u"LANGER~1", 2)).dazu(dateiname(5, u"langer name", 1));
        faelle.push_back({"DOS then Win32: the Win32 name wins, the DOS units stay in the pool",
                          10,
                          {{6, b}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(name_von(t, 6), u"langer name");
                              EXPECT_EQ(t.eintraege[6].namensraum, 1);
                              // The pool just grows: the 8 units of the DOS name stay where they
                              // are, and the entry now points at the 11 units after them.
                              EXPECT_EQ(t.namen.size(), 8u + 11u);
                          }});
    }
    {
        Satzbauer b;
        b.dazu(dateiname(5, u"langer name", 1)).dazu(dateiname(5, u"LANGER~1", 2));
        faelle.push_back({"Win32 then DOS: the DOS name is ignored", 10, {{6, b}}, [](const MftTabelle& t) {
                              EXPECT_EQ(name_von(t, 6), u"langer name");
                              // In this order the DOS name is turned away before its units reach
                              // the pool, so 11 remain instead of 19.
                              EXPECT_EQ(t.namen.size(), 11u);
                          }});
    }
    {
        Satzbauer b;
        // A file with two hard links. Name and parent must come from the same attribute, so parent
        // 8 must not be paired with "erster".
        b.dazu(dateiname(5, u"erster", 1)).dazu(dateiname(8, u"zweiter", 1));
        faelle.push_back(
            {"two Win32 names: the first stays with its parent", 10, {{6, b}}, [](const MftTabelle& t) {
                 EXPECT_EQ(name_von(t, 6), u"erster");
                 EXPECT_EQ(t.eintraege[6].eltern, 5u);
             }});
    }
    {
        Satzbauer gross, seq;
        // The parent field has 32 bits. Cut to that width, 2^32 would become 0 and point at record
        // 0, so a number that does not fit is stored as 0xFFFFFFFF.
        gross.dazu(dateiname(0x100000000ull, u"a", 1));
        // The top 16 bits hold sequence number 5, and the rest is record 9.
        seq.dazu(dateiname(0x0005000000000009ull, u"b", 1));
        faelle.push_back({"parent references: 2^32 gives none, the sequence number is dropped",
                          10,
                          {{6, gross}, {7, seq}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(t.eintraege[6].eltern, 0xFFFFFFFFu);
                              EXPECT_EQ(t.eintraege[7].eltern, 9u);
                          }});
    }
    {
        Satzbauer k15, k16, k35, k36;
        // The third argument is the length of the value. The time taken ends at byte 16 and the
        // attributes end at byte 36, so a value one byte shorter leaves the field at 0. At 16 and
        // 35 bytes the time is there and the attributes are not.
        k15.dazu(standard(77, 0x22, 15));
        k16.dazu(standard(77, 0x22, 16));
        k35.dazu(standard(77, 0x22, 35));
        k36.dazu(standard(77, 0x22, 36));
        faelle.push_back({"$STANDARD_INFORMATION at 15, 16, 35 and 36 bytes",
                          10,
                          {{1, k15}, {2, k16}, {3, k35}, {4, k36}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(t.eintraege[1].zeit, 0u);
                              EXPECT_EQ(t.eintraege[2].zeit, 77u);
                              EXPECT_EQ(t.eintraege[2].attribute, 0u);
                              EXPECT_EQ(t.eintraege[3].attribute, 0u);
                              EXPECT_EQ(t.eintraege[4].attribute, 0x22u);
                          }});
    }
    {
        Satzbauer a56, a64, a72, vcn, benannt, res;
        // Allocated size and file size end at byte 56, and the compressed total lies in bytes 64
        // to 71. At 56 bytes both sizes can be read, but the total needs a header of 72 even when
        // the flags announce it.
        a56.dazu(auf_laenge(daten_nr(4096, 3000, 0x8000, 1024), 56));
        a64.dazu(auf_laenge(daten_nr(4096, 3000, 0x0001, 1024), 64));
        a72.dazu(daten_nr(4096, 3000, 0x0001, 1024));
        vcn.dazu(daten_nr(4096, 3000, 0, 0, 16));
        Nichtresident x;
        x.groesse = 999;
        x.name = u"strom";
        benannt.dazu(nichtresident(x));
        // A resident value lives inside the record, so its length is the file size and no clusters
        // are allocated for it.
        Roh wert(300, 1);
        res.dazu(resident(0x80, wert));
        faelle.push_back({"$DATA: header lengths, compressed total, later pieces, named and resident streams",
                          10,
                          {{1, a56}, {2, a64}, {3, a72}, {4, vcn}, {5, benannt}, {6, res}},
                          [](const MftTabelle& t) {
                              EXPECT_EQ(t.eintraege[1].groesse, 3000u);
                              EXPECT_EQ(t.eintraege[1].belegt, 4096u) << "56 bytes: flags not looked at";
                              EXPECT_EQ(t.eintraege[2].belegt, 4096u) << "below 72 bytes: no total";
                              EXPECT_EQ(t.eintraege[3].belegt, 1024u) << "72 bytes, compressed: the total";
                              EXPECT_EQ(t.eintraege[4].groesse, 0u) << "only the piece at VCN 0";
                              EXPECT_EQ(t.eintraege[5].groesse, 0u) << "named streams do not count";
                              EXPECT_EQ(t.eintraege[6].groesse, 300u);
                              EXPECT_EQ(t.eintraege[6].belegt, 0u);
                          }});
    }
    {
        Satzbauer b;
        b.dazu(standard(5, 0x400)).dazu(reparse(0xA000000C));
        faelle.push_back({"the reparse tag", 10, {{6, b}}, [](const MftTabelle& t) {
                              EXPECT_EQ(t.eintraege[6].reparse_tag, 0xA000000Cu);
                          }});
    }
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case starts from a new table, so nothing carries over between cases.
        f.pruefen(auswerten(f.n, f.saetze));
    }
}

// Records whose lengths and offsets lie: nothing past a bound is read, and
// what came before it stays.
TEST(SatzAuswerten, BoundsOfRecordAttributesAndValues) {
    struct F {
        const char* name;
        // The edit is made on the builder, before the record is turned into bytes, so the update
        // sequence still matches and the fixup passes. What is tested is the parser's own bounds.
        std::function<void(Satzbauer&)> brechen;
        std::function<void(const MftTabelle&)> pruefen;
    };
    // The limit 56 + 72 + 24 + 66 covers the header, the standard information and the fixed part
    // of the name attribute, but not the units of "datei". An offset of 1020 leaves 4 bytes of the
    // record, too few for an attribute header. A length of 8 on the first attribute stops the walk
    // there, so the name behind it is lost too.
    const std::vector<F> faelle = {
        {"a value length that wraps in 32 bits is refused",
         [](Satzbauer& b) {
             Roh n = dateiname(5, u"x");
             // Offset and length have to be added in 64 bits. In 32 bits the end would seem to lie
             // inside the attribute.
             le(n, 16, 0xFFFFFFF8u, 4); // value offset 24 + this wraps to 16 in 32 bits
             b.attribute.back() = n;
         },
         [](const MftTabelle& t) {
             EXPECT_EQ(t.eintraege[6].namensraum, KEIN_NAME);
             EXPECT_EQ(t.eintraege[6].zeit, 1234u) << "the attribute before it stays";
         }},
        {"an attribute ending past the bytes in use is not parsed",
         [](Satzbauer& b) { b.in_gebrauch = 56 + 72 + 24 + 66; },
         [](const MftTabelle& t) {
             EXPECT_EQ(t.eintraege[6].namensraum, KEIN_NAME);
             EXPECT_EQ(t.eintraege[6].zeit, 1234u);
         }},
        {"the first attribute's offset past the record", [](Satzbauer& b) { b.erstes_attribut = 1020; },
         [](const MftTabelle& t) {
             EXPECT_EQ(t.eintraege[6].benutzt, 1);
             EXPECT_EQ(t.eintraege[6].zeit, 0u);
         }},
        {"an attribute length below 16 ends the walk", [](Satzbauer& b) { le(b.attribute.front(), 4, 8, 4); },
         [](const MftTabelle& t) {
             EXPECT_EQ(t.eintraege[6].zeit, 0u);
             EXPECT_EQ(t.eintraege[6].namensraum, KEIN_NAME);
         }},
        {"a name longer than its value is not taken",
         [](Satzbauer& b) {
             Roh n = dateiname(5, u"abc");
             // Byte 64 of the value is the name's length in units. The value has 66 + 3 * 2 = 72
             // bytes, and four units would need 74.
             n[24 + 64] = 4;
             b.attribute.back() = n;
         },
         [](const MftTabelle& t) { EXPECT_EQ(t.eintraege[6].namensraum, KEIN_NAME); }},
        {"a name of 255 units is taken whole",
         [](Satzbauer& b) { b.attribute.back() = dateiname(5, std::u16string(255, u'n')); },
         [](const MftTabelle& t) { EXPECT_EQ(t.eintraege[6].name_laenge, 255); }},
    };
    for (const F& f : faelle) {
        SCOPED_TRACE(f.name);
        // The intact record would give time 1234 and the name "datei", so an empty field after the
        // parse comes from the edit.
        Satzbauer b = datei(u"datei");
        f.brechen(b);
        f.pruefen(auswerten(10, {{6, b}}));
    }
}

TEST(SatzAuswerten, ShortRecordsAndLargeRecords) {
    // 24 to 27 bytes in use: the header alone counts.
    for (std::size_t len : {24u, 27u}) {
        Satzbauer b = datei(u"x");
        b.flags = 3;
        Roh r = b.bytes();
        MftTabelle t = mft_tabelle_neu(10);
        // The buffer holds a whole valid record, and just the length passed in keeps the parser
        // away from the attributes. The flags end at byte 24 and the bytes-in-use field ends at
        // 28, so with 24 to 27 bytes the entry is marked but no attribute is walked.
        satz_auswerten(t, 6, r, len);
        EXPECT_EQ(t.eintraege[6].benutzt, 1) << len;
        EXPECT_EQ(t.eintraege[6].ordner, 1) << len;
        EXPECT_EQ(t.eintraege[6].namensraum, KEIN_NAME) << len;
    }
    MftTabelle t = mft_tabelle_neu(10);
    Roh r = datei(u"x").bytes();
    // With 23 bytes the second byte of the flags is missing, so the record changes nothing.
    satz_auswerten(t, 6, r, 23);
    EXPECT_EQ(t.eintraege[6].benutzt, 0);

    // A 4096-byte record whose name crosses the last stride boundary.
    Satzbauer gross;
    gross.groesse = 4096;
    // The attribute of type 0x99 pushes the name towards the end of the record, and the walk has
    // to step over it by its length.
    gross.dazu(resident(0x99, Roh(3400, 7))).dazu(dateiname(5, std::u16string(200, u'z')));
    MftTabelle g = auswerten(10, {{6, gross}});
    EXPECT_EQ(name_von(g, 6), std::u16string(200, u'z'));
}

TEST(Stapel, ParsesTheBatchUnderTheLockAndEmptiesIt) {
    GeteilteTabelle t;
    t.tabelle = mft_tabelle_neu(10);
    Stapel s;
    // Entry i of nummern belongs to the record at byte i * 1024 of bytes, so both have to be
    // filled together and in the same order. The fixup is done here, before the record joins the
    // batch.
    for (uint32_t nr : {6u, 8u}) {
        Roh r = datei(nr == 6 ? u"sechs" : u"acht").bytes();
        ASSERT_TRUE(fixup_anwenden(r, r.size()));
        s.nummern.push_back(nr);
        s.bytes.insert(s.bytes.end(), r.begin(), r.end());
    }
    stapel_auswerten(t, 1024, s);
    EXPECT_EQ(name_von(t.tabelle, 6), u"sechs");
    EXPECT_EQ(name_von(t.tabelle, 8), u"acht");
    // An emptied batch can be filled again without its old records being parsed a second time.
    EXPECT_TRUE(s.nummern.empty());
    EXPECT_TRUE(s.bytes.empty());
}

TEST(MftTabelleNeu, CapsTheCountAndTheNameReservation) {
    MftTabelle t = mft_tabelle_neu(3);
    EXPECT_EQ(t.eintraege.size(), 3u);
    EXPECT_EQ(t.eintraege[2].namensraum, KEIN_NAME);
    // Sixteen units are reserved per record, so three records give 48. The capacity may be larger,
    // hence the comparison with at least.
    EXPECT_GE(t.namen.capacity(), 48u);
    EXPECT_TRUE(t.methode.empty());
    // A corrupt count must not reserve 16 units for each of 2^32 records.
    MftTabelle leer = mft_tabelle_neu(0);
    // A count of zero is allowed and gives a table without entries.
    EXPECT_TRUE(leer.eintraege.empty());
}
