// Environment, worker count and memory figures through the Win32 calls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>

#include "kern/text.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/win_hilfen.hpp"

namespace {

// Sets a variable for one test and restores the old state afterwards.
class Variable {
  public:
    // The first call, without a buffer, returns the needed size including the terminator, and 0
    // for an unset variable. A variable set to the empty text gives 1, so it is saved as an empty
    // string and not as unset. The second call returns the length without the terminator, which
    // resize cuts off: for "ja" the calls give 3 and 2.
    explicit Variable(const char16_t* name) : name_(name) {
        DWORD n = GetEnvironmentVariableW(w(name_), nullptr, 0);
        if (n > 0) {
            alt_.emplace(n, u'\0');
            alt_->resize(GetEnvironmentVariableW(w(name_), reinterpret_cast<wchar_t*>(alt_->data()), n));
        }
    }
    // A null value removes the variable, so one that was unset before the test is unset again.
    ~Variable() { SetEnvironmentVariableW(w(name_), alt_ ? w(*alt_) : nullptr); }
    void setzen(const std::optional<std::u16string>& wert) {
        // A failed ASSERT returns from this method, not from the test that called it.
        ASSERT_TRUE(SetEnvironmentVariableW(w(name_), wert ? w(*wert) : nullptr));
    }

  private:
    std::u16string name_;
    std::optional<std::u16string> alt_;
};

TEST(Umgebung, WerteAlsUtf8) {
    Variable v(u"QUARN_TEST_WERT");
    // The expected bytes are split after \x9F because a hex escape takes in every hex digit that
    // follows, and the next letter is an e. The long value has 30001 UTF-16 units but 30002 bytes,
    // since its last letter needs two bytes in UTF-8.
    struct Fall {
        std::optional<std::u16string> gesetzt;
        std::optional<std::string> erwartet;
        const char* warum;
    } faelle[] = {
        {std::nullopt, std::nullopt, "unset"},
        {u"wert", "wert", "plain ASCII"},
        {u"", "", "set to the empty text is not unset"},
        {u"Grüße 日本 😀",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         "non-ASCII as UTF-8"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", std::nullopt,
         "lone high surrogate is no valid Unicode"},
        {std::u16string(1, char16_t(0xDC00)), std::nullopt, "lone low surrogate"},
        // Windows caps a value at 32767 units; this one is far past any first buffer.
        {std::u16string(30000, u'x') + u"ä", std::string(30000, 'x') + "\xC3\xA4", "long value"},
    };
    for (const Fall& f : faelle) {
        v.setzen(f.gesetzt);
        auto ist = umgebung("QUARN_TEST_WERT");
        EXPECT_EQ(ist.has_value(), f.erwartet.has_value()) << f.warum;
        if (ist && f.erwartet) {
            // Length and equality are checked apart, so a mismatch in the long value prints two
            // numbers and not 30000 characters.
            EXPECT_EQ(ist->size(), f.erwartet->size()) << f.warum;
            EXPECT_TRUE(*ist == *f.erwartet) << f.warum;
        }
    }
}

TEST(Umgebung, NichtAsciiName) {
    Variable v(u"QUARN_TÉST");
    v.setzen(u"ja");
    EXPECT_EQ(umgebung("QUARN_T\xC3\x89ST"), std::optional<std::string>("ja"));
}

TEST(Umgebung, QuarnThreadsAusDerWindowsUmgebung) {
    Variable v(u"QUARN_THREADS");
    const unsigned cpus = prozessoren();
    ASSERT_GT(cpus, 0u) << "GetSystemInfo gave no processor count";
    // The default is the processor count held between 8 and 32: 4 processors give 8, 12 give 12
    // and 64 give 32. A number that is asked for skips both bounds.
    const uint64_t standard = cpus < 8 ? 8 : (cpus > 32 ? 32 : cpus);
    struct Fall {
        std::optional<std::u16string> wert;
        uint64_t arbeiter;
    } faelle[] = {
        {std::nullopt, standard},
        {u"+4", 4},
        {u"4", 4},
        {u"100", 100}, // no upper bound when asked for
        {u"four", standard},
        {u"-4", standard},
        {u" 4", standard},
        {u"4 ", standard},
        {u"", standard},
        {u"+", standard},
        {u"0", standard}, // 0 would start no worker
        {u"18446744073709551615", 18446744073709551615ULL},
        {u"18446744073709551616", standard},
        {std::u16string(u"4") + char16_t(0xD800), standard},
        {u"\uFF14", standard}, // fullwidth digit four
    };
    for (const Fall& f : faelle) {
        v.setzen(f.wert);
        // Text that is no plain number, overflows 64 bits or is no valid Unicode must end at the
        // default, just like an unset variable.
        EXPECT_EQ(arbeiterzahl(umgebung("QUARN_THREADS"), prozessoren()), f.arbeiter)
            << (f.wert ? utf16_zu_text(*f.wert) : std::string("(unset)"));
    }
}

TEST(Speicher, SpitzeWaechstMitBeruehrtemSpeicher) {
    const uint64_t vorher = spitzen_speicher();
    if (vorher == 0) GTEST_SKIP() << "GetProcessMemoryInfo gives no peak working set here";
    const std::size_t n = 64u << 20;
    std::unique_ptr<char[]> block(new char[n]);
    // Pages count towards the working set once they are touched, so allocating the 64 MiB is not
    // enough and each byte is written.
    std::memset(block.get(), 1, n);
    volatile char c = block[n / 2];
    (void)c;
    EXPECT_GE(spitzen_speicher(), static_cast<uint64_t>(n));
}

} // namespace
