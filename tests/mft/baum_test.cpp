// The tree from the record table: which entries become nodes, their flags,
// and the breadth-first order handed to the finishing step.
#include <gtest/gtest.h>

#include "kern/baum.hpp"
#include "mft/baum_aus_mft.hpp"
#include "satzbauer.hpp"

namespace {

// Fills a record table directly, without parsing records, so a test can describe states such as
// cycles or missing parents. Entries may be set in any order, but the number must be below the
// size given to the constructor, because `eintrag` indexes without a check.
struct Tabelle {
    MftTabelle t;
    explicit Tabelle(std::size_t n) : t(mft_tabelle_neu(n)) {}
    Tabelle& eintrag(uint32_t i, std::u16string name, uint32_t eltern, bool ordner, uint64_t groesse = 0,
                     uint32_t attribute = 0, uint32_t tag = 0) {
        MftEintrag& e = t.eintraege[i];
        e.benutzt = 1;
        e.ordner = ordner;
        e.groesse = groesse;
        e.belegt = groesse;
        e.attribute = attribute;
        e.reparse_tag = tag;
        e.zeit = 1000 + i;
        e.eltern = eltern;
        // The start must be taken before the name is appended: all names lie one after another in
        // `namen`, and an entry knows its own by start and length in UTF-16 units.
        e.name_start = static_cast<uint32_t>(t.namen.size());
        e.name_laenge = static_cast<uint16_t>(name.size());
        e.namensraum = 1;
        t.namen.insert(t.namen.end(), name.begin(), name.end());
        return *this;
    }
    // Record 5 is the root and names itself as its parent, so a walk from the root must not take
    // it for its own child.
    Tabelle& wurzel() { return eintrag(5, u".", 5, true); }
};

// path → node, below the root, with "/" between names.
std::map<std::string, const Knoten*> pfade(const Baum& b) {
    // The map sorts by path, so the expected lists below are alphabetical and independent of node
    // order. Its pointers lead into `b.knoten` and hold as long as that tree lives unchanged.
    std::map<std::string, const Knoten*> m;
    for (uint32_t i = 1; i < b.knoten.size(); ++i) {
        std::string p;
        // Climbs to node 0, putting each name in front. It ends because parents have smaller
        // indices than their children.
        for (uint32_t k = i; k != 0; k = b.knoten[k].eltern)
            p = "/" + knoten_name(b, k) + p;
        m[p] = &b.knoten[i];
    }
    return m;
}

const Schutzregeln KEINE;

} // namespace

TEST(BaumAusMft, TablesTooSmallGiveTheRootAlone) {
    // Five entries are numbered 0 to 4, so there is no record 5 to start from. Six hold the root
    // alone, and seven leave room for exactly one child.
    Tabelle fuenf(5);
    fuenf.eintrag(1, u"x", 0, false);
    Baum b = baum_aus_mft(fuenf.t, "/mnt/ntfs", KEINE);
    EXPECT_EQ(b.knoten.size(), 1u);
    EXPECT_EQ(b.aus_mft, 1);

    Tabelle sechs(6);
    sechs.wurzel();
    EXPECT_EQ(baum_aus_mft(sechs.t, "/mnt/ntfs", KEINE).knoten.size(), 1u);
    Tabelle sieben(7);
    sieben.wurzel().eintrag(6, u"a", 5, false, 10);
    Baum c = baum_aus_mft(sieben.t, "/mnt/ntfs", KEINE);
    ASSERT_EQ(c.knoten.size(), 2u);
    // The root node has the identifier 0 although it comes from record 5, whereas the child keeps
    // its record number 6.
    EXPECT_EQ(c.knoten[0].kennung, 0u);
    EXPECT_EQ(c.knoten[1].kennung, 6u);
    EXPECT_EQ(c.knoten[0].groesse, 10u);
    EXPECT_EQ(knoten_pfad_text(c, 0), "/mnt/ntfs");
}

TEST(BaumAusMft, LeavesOutWhatIsNotReachableAndMarksLinksAndCloudFiles) {
    // The two reparse tags differ in bit 0x20000000, which marks a name surrogate: 0xA0000003 has
    // it and becomes a link, 0x9000001A lacks it and stays a plain folder. The link is kept but
    // not entered, so record 11 is missing from the result. Records 18 and 19 are each other's
    // parent and can't be reached from the root. Parent 4000 lies beyond the 40 entries and must
    // not be looked up.
    Tabelle t(40);
    t.wurzel()
        .eintrag(6, u"datei", 5, false, 7)
        .eintrag(7, u"unter_datei", 6, false, 100) // parent is a file
        .eintrag(8, u"ordner", 5, true)
        .eintrag(9, u"tief", 8, false, 20)
        .eintrag(10, u"verbindung", 5, true, 0, 0x400, 0xA0000003)
        .eintrag(11, u"hinter_verbindung", 10, false, 50)
        .eintrag(12, u"wolke", 5, false, 1000, 0x400000)
        .eintrag(13, u"wolkenordner", 5, true, 0, 0x400000)
        .eintrag(14, u"kein_surrogat", 5, true, 0, 0x400, 0x9000001A)
        .eintrag(15, u"attribut_ordner", 5, false, 30, 0x10)
        .eintrag(16, u"versteckt", 5, false, 1, 0x6)
        .eintrag(17, u"ausserhalb", 39, false, 5) // parent not in use
        .eintrag(18, u"zyklus_a", 19, true)
        .eintrag(19, u"zyklus_b", 18, true)
        .eintrag(20, u"eltern_zu_gross", 4000, false, 5);
    t.t.eintraege[21].benutzt = 1;
    t.t.eintraege[21].eltern = 5; // in use, no name
    t.eintrag(22, u"frei", 5, false, 5);
    // `eintrag` marks the entry as used, so the mark is taken back afterwards. Record 23 is in use
    // itself, but drops out with its unused parent.
    t.t.eintraege[22].benutzt = 0;
    t.eintrag(23, u"unter_frei", 22, false, 5);
    Baum b = baum_aus_mft(t.t, "/mnt/ntfs", KEINE);
    auto p = pfade(b);
    std::vector<std::string> namen;
    for (auto& [k, v] : p)
        namen.push_back(k);
    EXPECT_EQ(namen, (std::vector<std::string>{"/attribut_ordner", "/datei", "/kein_surrogat", "/ordner",
                                               "/ordner/tief", "/verbindung", "/versteckt", "/wolke",
                                               "/wolkenordner"}));
    EXPECT_EQ(p["/verbindung"]->flags & (ORDNER | VERWEIS), ORDNER | VERWEIS);
    EXPECT_EQ(p["/verbindung"]->groesse, 0u);
    EXPECT_TRUE(p["/wolke"]->flags & CLOUD);
    EXPECT_FALSE(p["/wolkenordner"]->flags & CLOUD);
    EXPECT_FALSE(p["/kein_surrogat"]->flags & VERWEIS);
    // The attribute 0x10 alone makes this entry a folder, though its record says it is none. It
    // therefore adds its 30 bytes to the root but does not count as a file.
    EXPECT_EQ(p["/attribut_ordner"]->flags & ORDNER, ORDNER);
    EXPECT_EQ(p["/attribut_ordner"]->dateien, 0u);
    EXPECT_EQ(p["/attribut_ordner"]->groesse, 30u) << "keeps its sizes, not descended";
    EXPECT_EQ(p["/versteckt"]->flags & (VERSTECKT | SYSTEM), VERSTECKT | SYSTEM);
    // The cloud file counts as a file even though its 1000 bytes are left out of the sum below.
    EXPECT_EQ(b.knoten[0].dateien, 4u) << "datei, tief, wolke, versteckt";
    EXPECT_EQ(b.knoten[0].groesse, 7u + 20 + 30 + 1) << "links and cloud files count 0";
}

TEST(BaumAusMft, ParentsComeBeforeChildrenInAscendingRecordOrder) {
    // Record 6 lies below record 40, so going through the table by number would meet the child
    // before its parent. Level by level the order is 40, 900, then 6 and 41.
    Tabelle t(1000);
    t.wurzel()
        .eintrag(900, u"spaet", 5, true)
        .eintrag(40, u"frueh", 5, true)
        .eintrag(41, u"kind", 900, false, 1);
    t.eintrag(6, u"x", 40, false, 1);
    Baum b = baum_aus_mft(t.t, "/v", KEINE);
    ASSERT_EQ(b.knoten.size(), 5u);
    EXPECT_EQ(b.knoten[1].kennung, 40u);
    EXPECT_EQ(b.knoten[2].kennung, 900u);
    for (uint32_t i = 1; i < b.knoten.size(); ++i)
        EXPECT_LT(b.knoten[i].eltern, i);
}

// A folder whose own name stands in an extension record: the name reaches
// the base entry, so the folder and what lies below it are in the tree.
TEST(BaumAusMft, AFolderNamedOnlyInItsExtensionRecord) {
    MftTabelle t = mft_tabelle_neu(40);
    // An ASSERT inside the lambda leaves just the lambda: a record whose fixup fails is not
    // evaluated, and the test runs on to the checks below.
    auto parsen = [&](uint32_t nr, const Satzbauer& b) {
        Roh r = b.bytes();
        ASSERT_TRUE(fixup_anwenden(r, r.size()));
        satz_auswerten(t, nr, r, r.size());
    };
    Satzbauer wurzel, ordner, erweiterung, kind;
    wurzel.flags = 3;
    wurzel.dazu(standard(1, 0x16)).dazu(dateiname(5, u".", 3));
    ordner.flags = 3;
    ordner.dazu(standard(2, 0x10)).dazu(resident(0x99, Roh(600, 1)));
    // A file reference holds the record number in the low 48 bits and the sequence number above
    // them, so this points to record 20 with sequence 4.
    erweiterung.basis = 20 | (uint64_t(4) << 48);
    erweiterung.dazu(dateiname(5, u"voller ordner", 1));
    // The child names record 20, the base, as its parent and not record 30, where the folder's
    // name is stored. It is found only if the name has been carried over to the base.
    kind.dazu(standard(3, 0x20)).dazu(dateiname(20, u"kind", 1)).dazu(resident(0x80, Roh(77, 0)));
    parsen(5, wurzel);
    parsen(30, erweiterung); // before its base: the order of the MFT does not matter
    parsen(20, ordner);
    parsen(31, kind);
    Baum b = baum_aus_mft(t, "/v", KEINE);
    auto p = pfade(b);
    ASSERT_TRUE(p.count("/voller ordner"));
    EXPECT_EQ(p["/voller ordner"]->flags & ORDNER, ORDNER);
    ASSERT_TRUE(p.count("/voller ordner/kind"));
    EXPECT_EQ(p["/voller ordner/kind"]->groesse, 77u);
}
