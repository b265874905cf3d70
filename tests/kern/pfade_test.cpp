/*
 * Checks how paths, node names and text are converted under Windows and Linux rules. The table
 * tests feed each input to one function and compare the exact result. The node path tests make a
 * root with baum_neu and hang nodes under it with kind, so that knoten_pfad has parent links to
 * follow. The last tests pin how bytes and UTF-16 units without a proper counterpart survive a
 * round trip, and where they are replaced for display.
 */
#include <gtest/gtest.h>

#include "kern/baum.hpp"
#include "kern/text.hpp"

namespace {

struct NormalFall {
    const char* ein;
    const char* aus;
};

// Slashes become backslashes and trailing separators go, except that a bare drive ends in exactly
// one: "C:" and "C:\\\" both give "C:\". A digit before the colon passes as a drive too. Input
// made only of separators gives an empty result, unlike under Linux rules.
TEST(ZielNormalisieren, Windows) {
    const NormalFall faelle[] = {
        {"  D:/Daten/  ", "D:\\Daten"},
        {"C:", "C:\\"},
        {"C:\\\\\\", "C:\\"},
        {"/", ""},
        {"\\", ""},
        {"\\\\server\\share\\", "\\\\server\\share"},
        {"1:", "1:\\"},
        {"\xE2\x80\x83"
         "C:\\x\t\n",
         "C:\\x"}, // em space and ASCII white space trimmed
        {"", ""},
        {"C:\\a b\\", "C:\\a b"},
    };
    for (auto& f : faelle)
        EXPECT_EQ(ziel_normalisieren(f.ein, Pfadregeln::windows), f.aus) << f.ein;
}

// A backslash is an ordinary character here, so "/a\b\" keeps its last one. A run of slashes alone
// shrinks to the root "/" and not to nothing.
TEST(ZielNormalisieren, Linux) {
    const NormalFall faelle[] = {
        {"/", "/"},      {"///", "/"},   {" /home/anna/ ", "/home/anna"}, {"/a\\b\\", "/a\\b\\"}, {"", ""},
        {"rel/", "rel"}, {"/x//", "/x"},
    };
    for (auto& f : faelle)
        EXPECT_EQ(ziel_normalisieren(f.ein, Pfadregeln::linux), f.aus) << f.ein;
}

// The result carries its terminating NUL as part of the string, so its size counts one unit more
// than the path. The expected values add u'\0' by hand because construction from a literal stops
// at the first NUL. For UNC paths the two leading backslashes give way to \\?\UNC\, and a path
// that already has the prefix does not get it twice.
TEST(LangerPfad, Windows) {
    struct F {
        std::u16string ein, aus;
    } faelle[] = {
        {u"C:\\x", std::u16string(u"\\\\?\\C:\\x") + u'\0'},
        {u"\\\\server\\share\\x", std::u16string(u"\\\\?\\UNC\\server\\share\\x") + u'\0'},
        {u"\\\\?\\C:\\y", std::u16string(u"\\\\?\\C:\\y") + u'\0'},
        {u"", std::u16string(u"\\\\?\\") + u'\0'},
        // a lone surrogate survives outside UNC paths, becomes U+FFFD inside
        {std::u16string(u"C:\\") + char16_t(0xD800),
         std::u16string(u"\\\\?\\C:\\") + char16_t(0xD800) + u'\0'},
        {std::u16string(u"\\\\s\\") + char16_t(0xD800),
         std::u16string(u"\\\\?\\UNC\\s\\") + char16_t(0xFFFD) + u'\0'},
    };
    for (auto& f : faelle)
        EXPECT_EQ(langer_pfad(f.ein, Pfadregeln::windows), f.aus);
}

// Only the NUL is added. Two leading backslashes do not make a UNC path under these rules.
TEST(LangerPfad, LinuxIstDerPfadSelbst) {
    EXPECT_EQ(langer_pfad(u"/usr/lib", Pfadregeln::linux), std::u16string(u"/usr/lib") + u'\0');
    EXPECT_EQ(langer_pfad(u"\\\\x", Pfadregeln::linux), std::u16string(u"\\\\x") + u'\0');
}

// Builds a chain of named children under a root.
uint32_t kind(Baum& b, uint32_t eltern, std::u16string_view name) {
    Knoten k;
    // Only the link to the parent is set, not the child or sibling links. That is enough for
    // knoten_pfad, which has to get from a node up to the root.
    k.eltern = eltern;
    auto [s, l] = name_anfuegen(b, name);
    k.name_start = s;
    k.name_laenge = l;
    b.knoten.push_back(k);
    // The new node is the last element, so its index is the size after push_back minus one.
    return static_cast<uint32_t>(b.knoten.size() - 1);
}

// Roots that end in a separator, "C:\" and "/", must not get a second one before the first child,
// while "D:\Daten" needs one added.
TEST(KnotenPfad, JoinsWithOneSeparator) {
    struct F {
        const char* wurzel;
        Pfadregeln r;
        const char16_t* kind_pfad;
        const char16_t* enkel_pfad;
    } faelle[] = {
        {"C:\\", Pfadregeln::windows, u"C:\\Windows", u"C:\\Windows\\a"},
        {"\\\\server\\share", Pfadregeln::windows, u"\\\\server\\share\\Windows",
         u"\\\\server\\share\\Windows\\a"},
        {"D:\\Daten", Pfadregeln::windows, u"D:\\Daten\\Windows", u"D:\\Daten\\Windows\\a"},
        {"/", Pfadregeln::linux, u"/Windows", u"/Windows/a"},
        {"/home/anna", Pfadregeln::linux, u"/home/anna/Windows", u"/home/anna/Windows/a"},
    };
    for (auto& f : faelle) {
        Baum b = baum_neu(f.wurzel, false);
        uint32_t c = kind(b, 0, u"Windows");
        uint32_t e = kind(b, c, u"a");
        // Node 0 has to give back the root path unchanged, without a separator at its end.
        EXPECT_EQ(knoten_pfad(b, 0, f.r), text_zu_utf16(f.wurzel));
        EXPECT_EQ(knoten_pfad(b, c, f.r), f.kind_pfad);
        EXPECT_EQ(knoten_pfad(b, e, f.r), f.enkel_pfad);
    }
}

TEST(BaumNeu, RootAloneWithItsPath) {
    Baum b = baum_neu("/tmp/x", false);
    ASSERT_EQ(b.knoten.size(), 1u);
    const Knoten& w = b.knoten[0];
    EXPECT_EQ(w.eltern, KEIN);
    EXPECT_EQ(w.erstes_kind, KEIN);
    EXPECT_EQ(w.naechster, KEIN);
    EXPECT_EQ(w.flags, ORDNER);
    // The name of the root is its whole path, not the last part "x".
    EXPECT_EQ(knoten_name(b, 0), "/tmp/x");
    EXPECT_EQ(b.aus_mft, 0);
    EXPECT_EQ(baum_neu("C:\\", true).aus_mft, 1);
}

TEST(KnotenPfad, LongNamesAreCut) {
    Baum b = baum_neu("C:\\", false);
    // 70000 units exceed 65535, the largest 16-bit number. The name is cut to that length without
    // an error, and the path then shows the cut name.
    std::u16string lang(70000, u'x');
    uint32_t c = kind(b, 0, lang);
    EXPECT_EQ(b.knoten[c].name_laenge, 65535);
    EXPECT_EQ(knoten_pfad(b, c, Pfadregeln::windows), u"C:\\" + std::u16string(65535, u'x'));
    // and a root path longer than a name keeps its whole path
    std::string langer(70000, 'r');
    Baum r = baum_neu(langer, false);
    EXPECT_EQ(r.knoten[0].name_laenge, 65535);
    EXPECT_EQ(r.wurzelpfad.size(), 70000u);
}

// The path keeps the unpaired unit, so it still names the same entry. The two UTF-8 forms meant
// for reading show U+FFFD instead, which is the bytes EF BF BD.
TEST(KnotenPfad, LoneSurrogateKeptInPathShownAsReplacement) {
    Baum b = baum_neu("C:\\", false);
    std::u16string name = u"a";
    name.push_back(char16_t(0xDC81));
    uint32_t c = kind(b, 0, name);
    EXPECT_EQ(knoten_pfad(b, c, Pfadregeln::windows), u"C:\\" + name);
    EXPECT_EQ(knoten_name(b, c), "a\xEF\xBF\xBD");
    EXPECT_EQ(knoten_pfad_text(b, c, Pfadregeln::windows), "C:\\a\xEF\xBF\xBD");
}

TEST(Text, ByteNamesRoundTripExactly) {
    const std::string faelle[] = {
        "plain",
        "caf\xC3\xA9",
        "bad\xFF\xFE",
        "\xC3",                  // cut sequence
        "\xED\xA0\x80",          // encoded surrogate is not UTF-8
        "\xC0\xAF",              // overlong slash
        "\xF4\x90\x80\x80",      // beyond U+10FFFF
        "emoji\xF0\x9F\x98\x80", // supplementary plane
        std::string("nl\nx\\y$&"),
        // long ASCII runs on both sides of bytes that are not, and at the end
        "/tmp/quarn/ordner_17/datei_1234567\xFF\xFEmehr_ascii_danach\xC3\xA9/und_weiter\xF0\x9F\x98\x80",
        "\xFF"
        "anfang_und_ende_ascii\xE2\x82",
        std::string(300, 'a') + "\xC3\xA9" + std::string(300, 'b'),
    };
    for (const auto& f : faelle) {
        std::u16string u = bytes_zu_utf16(f);
        EXPECT_EQ(utf16_zu_bytes(u), f);
    }
    // A byte that is not part of valid UTF-8 becomes the unit 0xDC00 plus the byte, here 0xDC00 +
    // 0xFF = 0xDCFF. This is what lets utf16_zu_bytes restore it, while utf16_zu_text gives up the
    // byte for U+FFFD.
    EXPECT_EQ(bytes_zu_utf16("a\xFF"), (std::u16string{u'a', char16_t(0xDCFF)}));
    EXPECT_EQ(utf16_zu_text(bytes_zu_utf16("a\xFF")), "a\xEF\xBF\xBD");
    EXPECT_EQ(bytes_zu_utf16("\xF0\x9F\x98\x80"), (std::u16string{char16_t(0xD83D), char16_t(0xDE00)}));
    // runs of ASCII next to what is not keep their order in both directions
    EXPECT_EQ(bytes_zu_utf16("ab\xC3\xA9"
                             "cd\xFF"
                             "ef"),
              (std::u16string{u'a', u'b', char16_t(0xE9), u'c', u'd', char16_t(0xDCFF), u'e', u'f'}));
    std::u16string gemischt = u"ab";
    gemischt += char16_t(0xD800); // unpaired
    gemischt += u"cd\u00e9"
                u"ef";
    EXPECT_EQ(utf16_zu_text(gemischt), "ab\xEF\xBF\xBD"
                                       "cd\xC3\xA9"
                                       "ef");
    std::string angehaengt = "vorn/";
    // The text is added behind what the target already holds, so "vorn/" must still be there.
    utf16_zu_text_anhaengen(u"hinten", angehaengt);
    EXPECT_EQ(angehaengt, "vorn/hinten");
}

// Trimming goes by Unicode white space and only at the ends, so the blanks around "a" inside stay.
// Text that is all blank becomes empty.
TEST(Text, WhiteSpaceTrimming) {
    EXPECT_EQ(leerraum_trimmen("\xE3\x80\x80 a b \xC2\xA0"), "a b"); // ideographic and no-break space
    EXPECT_EQ(leerraum_trimmen("   "), "");
    EXPECT_EQ(leerraum_trimmen("\xC3\xA9"), "\xC3\xA9");
}

} // namespace
