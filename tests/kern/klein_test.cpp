#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kern/klein.hpp"
#include "kern/text.hpp"

namespace {

std::vector<char32_t> zeichen(char32_t c) {
    char32_t aus[3] = {0, 0, 0};
    std::size_t n = klein_zeichen(c, aus);
    return {aus, aus + n};
}

TEST(KleinZeichen, Abbildungen) {
    struct Fall {
        char32_t ein;
        std::vector<char32_t> aus;
    } faelle[] = {
        {U'A', {U'a'}},
        {U'Z', {U'z'}},
        {U'a', {U'a'}},
        {U'@', {U'@'}},
        {U'[', {U'['}},
        {U'.', {U'.'}},
        {0, {0}},
        {0x7F, {0x7F}},
        {0x0130, {0x69, 0x0307}}, // full mapping: two code points
        {0x0049, {0x69}},         // capital I without dot: no Turkish rule
        {0x00C4, {0x00E4}},
        {0x00DF, {0x00DF}},
        {0x1E9E, {0x00DF}}, // capital sharp s
        {0x03A3, {0x03C3}}, // a lone sigma has no context: the ordinary form
        {0x03C2, {0x03C2}},
        {0x0414, {0x0434}},
        {0x0401, {0x0451}},
        {0x0434, {0x0434}},
        {0x212A, {U'k'}},
        {0x2126, {0x03C9}},
        {0x2C62, {0x026B}},
        {0xA7AE, {0x026A}},
        {0x1F88, {0x1F80}},
        {0x1FBC, {0x1FB3}},
        {0x01C5, {0x01C6}},
        {0xFB03, {0xFB03}},
        {0xFF21, {0xFF41}}, // fullwidth A
        {0x10400, {0x10428}},
        {0x10427, {0x1044F}},
        {0x10428, {0x10428}}, // Deseret
        {0x1E900, {0x1E922}}, // Adlam
        {0x1E921, {0x1E943}},
        {0x1E980, {0x1E980}},
        {0x10FFFF, {0x10FFFF}},
        {0xFFFD, {0xFFFD}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(zeichen(f.ein), f.aus) << std::hex << "U+" << uint32_t(f.ein);
}

// The kinds rely on this: lower-casing never makes or removes a ".".
TEST(KleinZeichen, KeinPunktEntstehtOderVergeht) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        auto aus = zeichen(c);
        bool punkt = false;
        for (char32_t z : aus)
            punkt |= z == U'.';
        ASSERT_EQ(punkt, c == U'.') << std::hex << "U+" << uint32_t(c);
    }
}

TEST(Klein, Texte) {
    struct Fall {
        std::string ein, aus;
    } faelle[] = {
        {"Hello World 123 ./-_", "hello world 123 ./-_"},
        {"", ""},
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"}, // ΣΑΣ -> σας: the last one ends the word
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
         "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"}, // U+0130 grows from 2 to 3 bytes
        {"\xE2\xB1\xA2", "\xC9\xAB"},            // U+2C62 shrinks from 3 to 2 bytes
        {"\xE2\x84\xAA", "k"},                   // KELVIN SIGN becomes ASCII
        {"\xF0\x90\x90\x80\xF0\x90\x90\xA7", "\xF0\x90\x90\xA8\xF0\x90\x91\x8F"}, // Deseret
        {"A\xFF"
         "B\xC3",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},                                        // invalid bytes become U+FFFD
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // an encoded surrogate is invalid
    };
    for (const auto& f : faelle)
        EXPECT_EQ(klein(f.ein), f.aus) << f.ein;

    std::string ziel = "X";
    klein_anhaengen("ABC", ziel);
    EXPECT_EQ(ziel, "Xabc");
}

// Final_Sigma: after a cased letter and any case-ignorable characters, and
// not before any case-ignorable characters and then a cased letter. Both
// text paths decide alike.
TEST(Klein, FinalSigma) {
    struct Fall {
        std::u16string ein;
        std::u16string aus;
    } faelle[] = {
        {u"\x03A3", u"\x03C3"},       // no letter before it
        {u"A\x03A3", u"a\x03C2"},     // ends the text
        {u"A\x03A3 B", u"a\x03C2 b"}, // ends a word
        {u"A\x03A3"
         u"B",
         u"a\x03C3"
         u"b"},                               // inside a word
        {u"A\x03A3.txt", u"a\x03C3.txt"},     // '.' is case-ignorable: a letter follows
        {u"A\x03A3.1", u"a\x03C2.1"},         // ... a digit is neither
        {u"A'\x03A3", u"a'\x03C2"},           // an apostrophe before it is skipped
        {u"1\x03A3", u"1\x03C3"},             // a digit before it is no cased letter
        {u"A\x0301\x03A3", u"a\x0301\x03C2"}, // a combining mark before it is skipped
        {u"A\x03A3\x0301", u"a\x03C2\x0301"}, // ... and after it
        {u"A\x03A3\x0301"
         u"B",
         u"a\x03C3\x0301"
         u"b"},
        {u"A\x03A3\x03A3", u"a\x03C3\x03C2"},           // a sigma is itself a cased letter
        {u"\xD801\xDC00\x03A3", u"\xD801\xDC28\x03C2"}, // a cased letter outside the BMP
        {u"A\x03A3\xD801\xDC00", u"a\x03C3\xD801\xDC28"},
        {u"\xD801\x03A3", u"\xFFFD\x03C3"}, // an unpaired surrogate is no letter
        {u"A\x03A3\xDC00", u"a\x03C2\xFFFD"},
        // A modifier letter is cased and case-ignorable: it is skipped.
        {u"\x02B0\x03A3", u"\x02B0\x03C3"},
        {u"A\x02B0\x03A3", u"a\x02B0\x03C2"},
        {u"A\x03A3\x02B0", u"a\x03C2\x02B0"},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(klein_utf16(f.ein), utf16_zu_text(f.aus)) << utf16_zu_text(f.ein);
        EXPECT_EQ(klein(utf16_zu_text(f.ein)), utf16_zu_text(f.aus)) << utf16_zu_text(f.ein);
    }
    // Invalid UTF-8 next to the sigma is U+FFFD, neither cased nor ignorable.
    EXPECT_EQ(klein("A\xFF\xCE\xA3"), "a\xEF\xBF\xBD\xCF\x83");
    EXPECT_EQ(klein("A\xCE\xA3\xFF"
                    "B"),
              "a\xCF\x82\xEF\xBF\xBD"
              "b");
    // A truncated sequence before it, followed by a valid letter: Ä then Σ.
    EXPECT_EQ(klein("\xC3\xC3\x84\xCE\xA3"), "\xEF\xBF\xBD\xC3\xA4\xCF\x82");
}

TEST(Klein, Utf16) {
    struct Fall {
        std::u16string ein;
        std::string aus;
    } faelle[] = {
        {u"ABC.TXT", "abc.txt"},
        {u"\x0130", "i\xCC\x87"},
        {u"\xD801\xDC00x", "\xF0\x90\x90\xA8x"}, // a pair decodes and lower-cases
        {u"a\xD801", "a\xEF\xBF\xBD"},           // lone high surrogate at the end
        {u"\xDC00\xD800"
         "b",
         "\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"}, // reversed pair: two replacements
    };
    for (const auto& f : faelle)
        EXPECT_EQ(klein_utf16(f.ein), f.aus) << utf16_zu_text(f.ein);
    // Lower-casing commutes with the conversion from UTF-16.
    std::u16string gemischt = u"\x0130\xD801\xDC27\x212A\xD800Z\x03A3";
    EXPECT_EQ(klein_utf16(gemischt), klein(utf16_zu_text(gemischt)));
}

} // namespace
