// Directory records as Windows writes them, including what Wine never
// produces: reparse tags, negative sizes and times, records cut by the buffer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "plattform/plattform.hpp"
#include "plattform/windows/win_hilfen.hpp"
#include "plattform/windows/windows.hpp"

namespace {

// One record to pack, with sizes and times signed as in the Windows structure so that negative
// values can be tested. The field ea holds the reparse tag when the reparse attribute is set, and
// otherwise the size of the extended attributes.
struct Satz {
    std::u16string name;
    LONGLONG ende = 0, belegt = 0, zeit = 0, id = 0;
    DWORD attribute = FILE_ATTRIBUTE_NORMAL;
    DWORD ea = 0;
};

// Packs records the way the listing call does: 8-byte aligned, chained by
// NextEntryOffset, the last one with 0.
std::vector<unsigned long long> packen(const std::vector<Satz>& saetze, std::size_t* laenge) {
    // All offsets are worked out before any record is written, because each record stores the
    // distance to its successor.
    std::vector<std::size_t> versatz;
    std::size_t pos = 0;
    for (const Satz& s : saetze) {
        versatz.push_back(pos);
        // Rounds header plus name up to a multiple of 8. FileName starts at byte 104, so "erster"
        // with its 12 bytes ends at 116 and the next record starts at 120.
        pos += (offsetof(FILE_ID_BOTH_DIR_INFO, FileName) + s.name.size() * 2 + 7) & ~std::size_t(7);
    }
    // Elements of 8 bytes give the alignment the 64-bit fields need, and they start as zero, so
    // fields not set below read as 0. The extra element keeps the buffer from being empty when
    // there are no records.
    std::vector<unsigned long long> speicher(pos / 8 + 1);
    auto* basis = reinterpret_cast<std::byte*>(speicher.data());
    for (std::size_t i = 0; i < saetze.size(); ++i) {
        const Satz& s = saetze[i];
        auto* r = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(basis + versatz[i]);
        // The distance counts from the start of this record, not from the start of the buffer.
        r->NextEntryOffset = i + 1 < saetze.size() ? static_cast<DWORD>(versatz[i + 1] - versatz[i]) : 0;
        r->EndOfFile.QuadPart = s.ende;
        r->AllocationSize.QuadPart = s.belegt;
        r->LastWriteTime.QuadPart = s.zeit;
        r->CreationTime.QuadPart = 111; // must not be taken for the write time
        r->FileAttributes = s.attribute;
        // The length is in bytes and the name has no terminator, so a reader has to rely on this
        // field.
        r->FileNameLength = static_cast<DWORD>(s.name.size() * 2);
        r->EaSize = s.ea;
        r->FileId.QuadPart = s.id;
        std::memcpy(r->FileName, s.name.data(), s.name.size() * 2);
    }
    *laenge = pos;
    return speicher;
}

TEST(Verzeichnissaetze, FelderUndFlags) {
    const DWORD OFFLINE = FILE_ATTRIBUTE_OFFLINE, ZURUECKRUFEN = 0x400000;
    const std::vector<Satz> saetze = {
        {u".", 0, 0, 5, 1, FILE_ATTRIBUTE_DIRECTORY},
        {u"..", 0, 0, 5, 2, FILE_ATTRIBUTE_DIRECTORY},
        {u"datei.txt", 1000, 4096, 132000000000000000LL, 77},
        {u"kaputt", -5, -1, -1, 78}, // negative values read as 0
        {u"junction", 0, 0, 9, 79, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         IO_REPARSE_TAG_MOUNT_POINT},
        {u"symlink", 0, 0, 9, 80, FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK},
        // a reparse point without the name-surrogate bit (deduplication) is walked
        {u"dedup", 0, 0, 9, 81, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x80000013},
        {u"mit_ea", 10, 0, 9, 82, FILE_ATTRIBUTE_NORMAL, 0xA000000C}, // EA size, not a tag
        {u"cloud", 500, 0, 9, 83, FILE_ATTRIBUTE_REPARSE_POINT | ZURUECKRUFEN, 0x9000601A},
        {u"band", 500, 0, 9, 84, OFFLINE},
        {u"ohne_id", 1, 0, 9, 0},
        {u"refs_id", 1, 0, 9, -1},
        {std::u16string(u"x") + char16_t(0xD800), 3, 0, 9, 85}, // lone surrogate kept as it is
    };
    std::size_t laenge = 0;
    auto speicher = packen(saetze, &laenge);
    Ordnerliste l;
    verzeichnis_eintraege_lesen(reinterpret_cast<const std::byte*>(speicher.data()), laenge, l);
    // The entries "." and ".." are dropped, which is why the loop below compares entry i with
    // record i + 2.
    ASSERT_EQ(l.eintraege.size(), saetze.size() - 2);

    // Negative sizes and times become 0, but an id of -1 keeps its bits and reads as UINT64_MAX.
    // The tag is 0 unless the reparse attribute is set, so the EA size of "mit_ea" does not turn
    // it into a link. VERWEIS follows the name-surrogate bit 0x20000000: the symlink tag
    // 0xA000000C has it, 0x80000013 does not.
    struct Soll {
        uint64_t groesse, belegt, zeit, id;
        uint32_t tag;
        uint16_t flags;
    } soll[] = {
        {1000, 4096, 132000000000000000ULL, 77, 0, 0},
        {0, 0, 0, 78, 0, 0},
        {0, 0, 9, 79, IO_REPARSE_TAG_MOUNT_POINT, ORDNER | VERWEIS},
        {0, 0, 9, 80, IO_REPARSE_TAG_SYMLINK, VERWEIS},
        {0, 0, 9, 81, 0x80000013, ORDNER},
        {10, 0, 9, 82, 0, 0},
        {500, 0, 9, 83, 0x9000601A, CLOUD},
        {500, 0, 9, 84, 0, CLOUD},
        {1, 0, 9, 0, 0, 0},
        {1, 0, 9, UINT64_MAX, 0, 0},
        {3, 0, 9, 85, 0, 0},
    };
    for (std::size_t i = 0; i < l.eintraege.size(); ++i) {
        const Ordnereintrag& e = l.eintraege[i];
        const Satz& s = saetze[i + 2];
        SCOPED_TRACE(i);
        EXPECT_EQ(l.name(e), s.name);
        EXPECT_EQ(e.groesse, soll[i].groesse);
        EXPECT_EQ(e.belegt, soll[i].belegt);
        EXPECT_EQ(e.zeit, soll[i].zeit);
        EXPECT_EQ(e.datei_id, soll[i].id);
        EXPECT_EQ(e.attribute, s.attribute);
        EXPECT_EQ(e.reparse_tag, soll[i].tag);
        // The flags are worked out from the raw attributes and the tag, so this also checks that
        // both came through unchanged.
        EXPECT_EQ(eintrag_flags(e.attribute, e.reparse_tag, true), soll[i].flags);
    }
}

TEST(Verzeichnissaetze, AbgeschnittenerSatzBeendetDenStapel) {
    const std::vector<Satz> saetze = {{u"erster", 1}, {u"zweiter_mit_langem_namen", 2}};
    std::size_t laenge = 0;
    auto speicher = packen(saetze, &laenge);
    const auto* p = reinterpret_cast<const std::byte*>(speicher.data());
    // The start of the second record, from the 12 name bytes of "erster": 120. The second record
    // takes 104 + 48 = 152 bytes with no padding, so the whole is 272 bytes and taking off 2
    // already cuts the last character of its name.
    const std::size_t zweiter = (offsetof(FILE_ID_BOTH_DIR_INFO, FileName) + 12 + 7) & ~std::size_t(7);
    struct Fall {
        std::size_t laenge;
        std::size_t eintraege;
    } faelle[] = {
        {laenge, 2},      {laenge - 2, 1}, // name of the second cut
        {zweiter + 8, 1},                  // header of the second cut
        {zweiter, 1},     {10, 0},         // not even a header
        {0, 0},
    };
    // Each length gets a fresh list. Complete records before the cut are kept, even though the
    // first one still points to a successor outside the given length.
    for (const Fall& f : faelle) {
        Ordnerliste l;
        verzeichnis_eintraege_lesen(p, f.laenge, l);
        EXPECT_EQ(l.eintraege.size(), f.eintraege) << "bytes " << f.laenge;
    }
}

// A stand-in for volumes whose ids are no identity: FAT and network shares
// report 0, ReFS reports all-ones where a 128-bit id does not fit.
class FesteListe final : public Lister {
  public:
    uint32_t ordner_lesen(std::u16string_view pfad, std::byte*, Ordnerliste& liste) override {
        // The search is given "X:/v/" but has to ask for the folder with backslashes and without
        // the trailing one. Any other spelling fails here.
        if (pfad != u"X:\\v") return FEHLER_PFAD;
        const struct {
            const char16_t* name;
            uint64_t id, groesse;
        } eintraege[] = {
            {u"a", 0, 10},          {u"b", 0, 20}, {u"c", UINT64_MAX, 30},
            {u"d", UINT64_MAX, 40}, {u"e", 7, 50}, {u"f", 7, 60},
        };
        for (const auto& e : eintraege) {
            // The list creates the entry and hands back a reference, through which the remaining
            // fields are filled in.
            Ordnereintrag& n = liste.neu(e.name);
            n.datei_id = e.id;
            n.groesse = e.groesse;
        }
        return 0;
    }
};

TEST(Verzeichnissaetze, KennungenOhneIdentitaetSindKeineHartlinks) {
    FesteListe lister;
    Fortschritt fs;
    Schutzregeln regeln;
    Suchauftrag a;
    // The order holds plain pointers to the locals above, so they must live until the search has
    // returned.
    a.ziel = "X:/v/";
    a.fortschritt = &fs;
    a.regeln = &regeln;
    a.lister = &lister;
    a.arbeiter = 2;
    auto e = normal_suchen(a);
    ASSERT_TRUE(e) << e.fehler();
    const Baum& b = e.wert();
    // The root is node 0 and the six files follow in the order of the listing.
    ASSERT_EQ(b.knoten.size(), 7u);
    // Nodes 1 to 4 share the ids 0 and UINT64_MAX in pairs and still count as separate files. Node
    // 5 is the first with id 7 and stays unmarked, so the flag falls on node 6, which repeats that
    // id.
    for (uint32_t i = 1; i <= 5; ++i)
        EXPECT_FALSE(b.knoten[i].flags & HARTLINK) << knoten_name(b, i);
    EXPECT_TRUE(b.knoten[6].flags & HARTLINK);
    // The 60 bytes of "f" are left out because the file was already counted as "e", so the root
    // holds 150 and not 210.
    EXPECT_EQ(b.knoten[0].groesse, 10u + 20 + 30 + 40 + 50);
}

} // namespace
