/*
 * Runs the Windows drive listing against a fake source, and checks the JSON text and the
 * schnell_moeglich rule on hand-made records. The Windows tests fill FakeQuelle::laufwerke by
 * letter and pass the fake to laufwerke_aus_windows, which learns the letters from a bit mask and
 * then queries them by root path. The fake also checks how it is called, so a malformed path or a
 * dirty buffer fails the test that caused it. A query for a letter outside the mask throws.
 */
#include <gtest/gtest.h>

#include <map>

#include "kern/laufwerke.hpp"

namespace {

// One letter as Win32 would report it.
struct Fake {
    uint32_t typ = laufwerkstyp::FEST;
    bool platz_ok = true;
    uint64_t gesamt = 0, frei = 0;
    bool info_ok = true;
    std::u16string name, fs;
};

class FakeQuelle : public WindowsLaufwerksquelle {
  public:
    std::map<char, Fake> laufwerke;
    // Letters in the order their space was asked for, failed calls included, so a test can tell a
    // drive that was never asked from one that was asked and then dropped.
    std::vector<std::string> platz_gefragt;

    // Bit 0 is A, so C and D alone give 4 + 8 = 12.
    uint32_t logische_laufwerke() override {
        uint32_t m = 0;
        for (auto& [b, _] : laufwerke)
            m |= 1u << (b - 'A');
        return m;
    }
    // A root path must be three UTF-16 units, as in C:\, with no terminator counted in its length.
    const Fake& zu(std::u16string_view w) {
        EXPECT_EQ(w.size(), 3u);
        EXPECT_EQ(w.substr(1), u":\\");
        return laufwerke.at(static_cast<char>(w[0]));
    }
    uint32_t laufwerkstyp(std::u16string_view w) override { return zu(w).typ; }
    bool platz(std::u16string_view w, uint64_t& g, uint64_t& f) override {
        platz_gefragt.push_back(std::string(1, static_cast<char>(w[0])));
        auto& d = zu(w);
        if (!d.platz_ok) return false;
        g = d.gesamt;
        f = d.frei;
        return true;
    }
    bool volumen(std::u16string_view w, char16_t (&n)[261], char16_t (&fs)[64]) override {
        auto& d = zu(w);
        // Buffers arrive zeroed; a failing call may still have scribbled.
        for (char16_t c : n)
            EXPECT_EQ(c, 0);
        for (char16_t c : fs)
            EXPECT_EQ(c, 0);
        // If the caller ignored the return value, X and Y would turn up in the drive's name and
        // dateisystem.
        if (!d.info_ok) {
            n[0] = u'X';
            fs[0] = u'Y';
            return false;
        }
        // The cap lets a text fill the buffer to its last unit with no NUL behind it; a shorter
        // one ends at the zeros already there.
        std::copy(d.name.begin(), d.name.begin() + std::min<std::size_t>(d.name.size(), 261), n);
        std::copy(d.fs.begin(), d.fs.begin() + std::min<std::size_t>(d.fs.size(), 64), fs);
        return true;
    }
};

std::string buchstaben(const std::vector<Laufwerk>& l) {
    std::string s;
    for (auto& d : l)
        s += d.buchstabe;
    return s;
}

// Two filters are told apart here: A, B and Z fall out by their kind before any space query, while
// E and N are asked for space and fall out because that call fails. F stays although 0 bytes are
// free, so a full disc is not taken for an empty drive.
TEST(LaufwerkeWindows, KindsDecideWhichDrivesAppearAndHow) {
    FakeQuelle q;
    q.laufwerke['A'] = {laufwerkstyp::UNBEKANNT, true, 1, 1, true, u"", u""};
    q.laufwerke['B'] = {laufwerkstyp::KEINE_WURZEL, true, 1, 1, true, u"", u""};
    q.laufwerke['C'] = {laufwerkstyp::FEST, true, 500, 100, true, u"System", u"NTFS"};
    q.laufwerke['D'] = {laufwerkstyp::WECHSEL, true, 64, 32, true, u"STICK", u"FAT32"};
    q.laufwerke['E'] = {laufwerkstyp::CD, false, 0, 0, true, u"", u""}; // no disc
    q.laufwerke['F'] = {laufwerkstyp::CD, true, 700, 0, true, u"FILM", u"UDF"};
    q.laufwerke['N'] = {laufwerkstyp::NETZ, false, 0, 0, true, u"", u""}; // unreachable
    q.laufwerke['R'] = {laufwerkstyp::RAM, true, 8, 8, true, u"", u""};
    q.laufwerke['S'] = {laufwerkstyp::NETZ, true, 9000, 10, true, u"Share", u"NTFS"};
    q.laufwerke['Z'] = {7, true, 1, 1, true, u"", u""};

    auto l = laufwerke_aus_windows(q, std::nullopt);
    ASSERT_EQ(buchstaben(l), "CDFRS");
    struct Erwartet {
        const char* art;
        uint64_t gesamt, frei;
    } erwartet[] = {
        {"fest", 500, 100}, {"wechsel", 64, 32}, {"cd", 700, 0}, {"ram", 8, 8}, {"netz", 9000, 10}};
    for (std::size_t i = 0; i < l.size(); ++i) {
        EXPECT_EQ(l[i].art, erwartet[i].art) << l[i].buchstabe;
        EXPECT_EQ(l[i].gesamt, erwartet[i].gesamt) << l[i].buchstabe;
        EXPECT_EQ(l[i].frei, erwartet[i].frei) << l[i].buchstabe;
        EXPECT_EQ(l[i].pfad, l[i].buchstabe + ":\\");
    }
    // Space is only asked for the drives of a known kind.
    EXPECT_EQ(q.platz_gefragt, (std::vector<std::string>{"C", "D", "E", "F", "N", "R", "S"}));
    EXPECT_TRUE(l[0].system);
    for (std::size_t i = 1; i < l.size(); ++i)
        EXPECT_FALSE(l[i].system);
}

// The whole value must be one letter and a colon, with case ignored for ASCII only. "c:" marks C,
// while "C:\" and "C" mark nothing; only an unset value falls back to C.
TEST(LaufwerkeWindows, SystemDriveFromTheEnvironment) {
    struct Fall {
        std::optional<std::string> wert;
        const char* system; // letters marked as the system drive
    } faelle[] = {
        {std::nullopt, "C"},      {std::string("C:"), "C"},
        {std::string("c:"), "C"}, {std::string("D:"), "D"},
        {std::string("d:"), "D"}, {std::string("C:\\"), ""},
        {std::string("C"), ""},   {std::string(""), ""},
        {std::string(" C:"), ""}, {std::string("\xC5\xBF:"), ""}, // long s: no Unicode upper-casing to S
    };
    for (auto& f : faelle) {
        FakeQuelle q;
        // Going through std::string leaves out the literal's closing NUL, which would otherwise
        // become a fourth drive. S is present so that a long s folded to S would find a drive to
        // mark.
        for (char b : std::string("CDS"))
            q.laufwerke[b] = {laufwerkstyp::FEST, true, 10, 5, true, u"", u"NTFS"};
        std::string markiert;
        for (auto& l : laufwerke_aus_windows(q, f.wert))
            if (l.system) markiert += l.buchstabe;
        EXPECT_EQ(markiert, f.system) << (f.wert ? *f.wert : "(unset)");
    }
}

TEST(LaufwerkeWindows, LabelsAndFileSystemsFromTheirBuffers) {
    FakeQuelle q;
    std::u16string voll(261, u'x');     // no NUL at all: the whole buffer
    std::u16string mit_nul = u"AB\0CD"; // up to the first NUL
    // Joined from parts because a string made from a plain literal pointer ends at the first NUL;
    // this one keeps all five units.
    mit_nul = std::u16string(u"AB") + u'\0' + u"CD";
    q.laufwerke['C'] = {laufwerkstyp::FEST, true, 1, 1, true, u"", u"NTFS"};
    q.laufwerke['D'] = {laufwerkstyp::FEST, true, 1, 1, true, voll, std::u16string(64, u'F')};
    q.laufwerke['E'] = {laufwerkstyp::FEST, true, 1, 1, true, mit_nul, u"exFAT"};
    q.laufwerke['F'] = {laufwerkstyp::FEST, true, 1, 1, false, u"Egal", u"NTFS"};
    // A high surrogate with no partner has no UTF-8 form and becomes U+FFFD, the bytes EF BF BD,
    // while the text around it survives.
    q.laufwerke['G'] = {
        laufwerkstyp::FEST, true, 1, 1, true, std::u16string(u"Da") + char16_t(0xD800) + u"ten", u"ReFS"};
    q.laufwerke['H'] = {laufwerkstyp::FEST, true, 1, 1, true, u"M\u00fcll \U0001F5D1", u"NTFS"};
    auto l = laufwerke_aus_windows(q, std::nullopt);
    ASSERT_EQ(buchstaben(l), "CDEFGH");
    EXPECT_EQ(l[0].name, "");
    EXPECT_EQ(l[1].name, std::string(261, 'x'));
    EXPECT_EQ(l[1].dateisystem, std::string(64, 'F'));
    EXPECT_EQ(l[2].name, "AB");
    EXPECT_EQ(l[2].dateisystem, "exFAT");
    EXPECT_EQ(l[3].name, ""); // failed call: both empty, whatever the buffers hold
    EXPECT_EQ(l[3].dateisystem, "");
    EXPECT_EQ(l[4].name, "Da\xEF\xBF\xBDten");
    EXPECT_EQ(l[5].name, "M\xC3\xBCll \xF0\x9F\x97\x91");
}

TEST(LaufwerkeWindows, NoDriveLettersGiveAnEmptyArray) {
    FakeQuelle q;
    auto l = laufwerke_aus_windows(q, std::nullopt);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(laufwerke_als_json(l), "[]");
}

TEST(LaufwerkeJson, KeysInRecordOrderAndTextsEscaped) {
    // The size is 2^64 - 1 and has to come out digit for digit, which a detour through a signed or
    // floating type would spoil.
    Laufwerk a{"C", "C:\\", "Sys\"tem", "NTFS", "fest", 18446744073709551615ull, 0, true};
    Laufwerk b{"", "/media/<b>", "", "", "wechsel", 5, 4, false};
    EXPECT_EQ(laufwerke_als_json({a, b}),
              "[{\"buchstabe\":\"C\",\"pfad\":\"C:\\\\\",\"name\":\"Sys\\\"tem\",\"dateisystem\":\"NTFS\","
              "\"art\":\"fest\",\"gesamt\":18446744073709551615,\"frei\":0,\"system\":true},"
              "{\"buchstabe\":\"\",\"pfad\":\"/media/<b>\",\"name\":\"\",\"dateisystem\":\"\","
              "\"art\":\"wechsel\",\"gesamt\":5,\"frei\":4,\"system\":false}]");
}

// Both conditions must hold: the kind is fest, and the file system equals NTFS apart from case,
// with no trimming.
TEST(LaufwerkeSchnell, OnlyFixedNtfsInAnyCase) {
    struct Fall {
        const char* art;
        const char* fs;
        bool ja;
    } faelle[] = {{"fest", "NTFS", true},     {"fest", "ntfs", true},  {"fest", "NtFs", true},
                  {"wechsel", "NTFS", false}, {"netz", "NTFS", false}, {"fest", "NTFS ", false},
                  {"fest", "FAT32", false},   {"fest", "", false},     {"ram", "ntfs", false}};
    for (auto& f : faelle) {
        Laufwerk l;
        l.art = f.art;
        l.dateisystem = f.fs;
        EXPECT_EQ(schnell_moeglich(l), f.ja) << f.art << " " << f.fs;
    }
}

} // namespace
