// Every code point against ICU's full lower-casing in the root locale.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kern/klein.hpp"
#include "kern/text.hpp"

namespace {

std::vector<char32_t> icu_klein(char32_t c) {
    UChar ein[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(ein, n, c);
    UChar aus[16];
    UErrorCode fehler = U_ZERO_ERROR;
    int32_t m = u_strToLower(aus, 16, ein, n, "", &fehler);
    EXPECT_TRUE(U_SUCCESS(fehler)) << u_errorName(fehler);
    std::vector<char32_t> z;
    for (int32_t i = 0; i < m;) {
        UChar32 k;
        U16_NEXT(aus, i, m, k);
        z.push_back(static_cast<char32_t>(k));
    }
    return z;
}

std::string hex(const std::vector<char32_t>& v) {
    std::string s;
    char b[16];
    for (char32_t c : v) {
        std::snprintf(b, sizeof b, "%s%04X", s.empty() ? "" : " ", unsigned(c));
        s += b;
    }
    return s;
}

TEST(KleinIcu, JederCodepunkt) {
    UVersionInfo v;
    u_getUnicodeVersion(v);
    char icu_version[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, icu_version);
    std::printf("ICU %s, Unicode %s; table from Unicode %s\n", U_ICU_VERSION, icu_version,
                klein_unicode_version());

    std::size_t abweichungen = 0, mehrfach = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        char32_t a[3];
        std::size_t n = klein_zeichen(c, a);
        std::vector<char32_t> unser(a, a + n), icu = icu_klein(c);
        mehrfach += n > 1;
        if (unser != icu && ++abweichungen <= 20)
            ADD_FAILURE() << "U+" << hex({c}) << ": table " << hex(unser) << ", ICU " << hex(icu);
        // The same through the UTF-16 and UTF-8 paths of the text functions.
        std::u16string ein;
        std::string erwartet, ein8;
        if (c >= 0x10000) {
            ein.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            ein.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            ein.push_back(static_cast<char16_t>(c));
        }
        utf8_schreiben(c, ein8);
        for (char32_t z : icu)
            utf8_schreiben(z, erwartet);
        if ((klein_utf16(ein) != erwartet || klein(ein8) != erwartet) && ++abweichungen <= 20)
            ADD_FAILURE() << "U+" << hex({c}) << ": the text functions differ from ICU " << hex(icu);
    }
    EXPECT_EQ(abweichungen, 0u);
    EXPECT_GE(mehrfach, 1u); // U+0130 at least
}

std::string icu_klein_text(const std::u16string& ein) {
    std::vector<UChar> aus(ein.size() * 3 + 4);
    UErrorCode fehler = U_ZERO_ERROR;
    int32_t m =
        u_strToLower(aus.data(), static_cast<int32_t>(aus.size()), reinterpret_cast<const UChar*>(ein.data()),
                     static_cast<int32_t>(ein.size()), "", &fehler);
    EXPECT_TRUE(U_SUCCESS(fehler)) << u_errorName(fehler);
    return utf16_zu_text(
        std::u16string(reinterpret_cast<const char16_t*>(aus.data()), static_cast<std::size_t>(m)));
}

// The final sigma decides on the whole text: every text of up to five
// pieces from the kinds of neighbours that matter (cased letters inside and
// outside the BMP, case-ignorable marks and punctuation, other characters),
// each holding a capital sigma, against ICU's lower-casing of the whole text.
TEST(KleinIcu, GanzeTexteMitSigma) {
    const std::u16string teile[] = {
        u"\x03A3", u"A",      u"\x03C3",       u"1",      u" ",      u".", u"'",
        u"\x0301", u"\x00AD", u"\xD801\xDC00", u"\x3042", u"\x02B0",
    };
    constexpr std::size_t N = sizeof teile / sizeof teile[0];
    std::size_t abweichungen = 0, geprueft = 0;
    for (std::size_t laenge = 1; laenge <= 5; ++laenge) {
        std::vector<std::size_t> wahl(laenge, 0);
        for (;;) {
            std::u16string text;
            bool sigma = false;
            for (std::size_t w : wahl) {
                text += teile[w];
                sigma |= w == 0;
            }
            if (sigma) {
                ++geprueft;
                std::string icu = icu_klein_text(text);
                if ((klein_utf16(text) != icu || klein(utf16_zu_text(text)) != icu) && ++abweichungen <= 20)
                    ADD_FAILURE() << "\"" << utf16_zu_text(text) << "\": ours \"" << klein_utf16(text)
                                  << "\", ICU \"" << icu << "\"";
            }
            std::size_t k = 0;
            while (k < laenge && ++wahl[k] == N)
                wahl[k++] = 0;
            if (k == laenge) break;
        }
    }
    EXPECT_EQ(abweichungen, 0u);
    EXPECT_GT(geprueft, 50000u);
}

} // namespace
