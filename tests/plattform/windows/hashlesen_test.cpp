// Opening files for the duplicate finder on Windows, on files made by the
// tests: the bytes each stage hashes, the identity, files that changed, a
// folder, a file another program holds open for writing, and hard links.
#include <gtest/gtest.h>

#include <blake3.h>

#include <random>

#include "kern/duplikate.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/win_hilfen.hpp"

namespace {

std::string zufall(std::size_t n, uint32_t saat) {
    std::mt19937 z(saat);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(z());
    return s;
}

void schreiben(const std::u16string& pfad, const std::string& inhalt) {
    HANDLE h =
        CreateFileW(w(lang(pfad)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, inhalt.data(), static_cast<DWORD>(inhalt.size()), &n, nullptr));
    CloseHandle(h);
}

Digest digest_von(const std::string& bytes) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, bytes.data(), bytes.size());
    Digest d;
    blake3_hasher_finalize(&h, d.data(), d.size());
    return d;
}

TEST(WinHashOpen, EachStageHashesItsRangesAndTheFileIdIsTheIdentity) {
    WinOrdner t;
    for (std::size_t n : {1u, 65536u, 131072u, 131073u, 1048576u * 2 + 3}) {
        SCOPED_TRACE(n);
        const std::string inhalt = zufall(n, static_cast<uint32_t>(n));
        const std::u16string pfad = t / (u"f" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)));
        schreiben(pfad, inhalt);
        DuplikatKandidat k{pfad, n, 0, 1};
        DuplikatLauf lauf;
        Stichprobe s = stichprobe_hashen(k, lauf, hash_zugang());
        ASSERT_NE(s.stand, Probenstand::nicht_gelesen);
        const std::string probe =
            n <= 2 * STICHPROBE ? inhalt : inhalt.substr(0, STICHPROBE) + inhalt.substr(n - STICHPROBE);
        EXPECT_EQ(s.digest, digest_von(probe));
        if (s.stand == Probenstand::mit_kennung) EXPECT_EQ(s.kennung, win_kennung(pfad).id);
        Vollpruefung v = voll_hashen(0, k, lauf, hash_zugang());
        ASSERT_TRUE(v.digest);
        EXPECT_EQ(*v.digest, digest_von(inhalt));
    }
}

TEST(WinHashOpen, ChangedFilesFoldersAndMissingFilesDoNotOpen) {
    WinOrdner t;
    schreiben(t / u"a", "zehn bytes");
    win_ordner(t / u"ordner");
    auto& z = hash_zugang();
    EXPECT_TRUE(z.zum_lesen_oeffnen(t / u"a", 10).ok());
    EXPECT_FALSE(z.zum_lesen_oeffnen(t / u"a", 9).ok()) << "shorter than recorded";
    EXPECT_FALSE(z.zum_lesen_oeffnen(t / u"a", 11).ok()) << "longer than recorded";
    EXPECT_FALSE(z.zum_lesen_oeffnen(t / u"ordner", 0).ok());
    EXPECT_FALSE(z.zum_lesen_oeffnen(t / u"fehlt", 10).ok());
}

TEST(WinHashOpen, AFileHeldOpenForWritingIsStillRead) {
    WinOrdner t;
    const std::string inhalt = zufall(200000, 3);
    schreiben(t / u"offen", inhalt);
    HANDLE schreiber = CreateFileW(w(lang(t / u"offen")), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(schreiber, INVALID_HANDLE_VALUE);
    DuplikatLauf lauf;
    Vollpruefung v = voll_hashen(0, {t / u"offen", inhalt.size(), 0, 1}, lauf, hash_zugang());
    CloseHandle(schreiber);
    ASSERT_TRUE(v.digest);
    EXPECT_EQ(*v.digest, digest_von(inhalt));
}

TEST(WinHashOpen, TwoPathsToOneFileAreComparedOnce) {
    WinOrdner t;
    const std::string inhalt = zufall(5000, 4);
    schreiben(t / u"eins", inhalt);
    if (!CreateHardLinkW(w(lang(t / u"zwei")), w(lang(t / u"eins")), nullptr))
        GTEST_SKIP() << "no hard links here (" << GetLastError() << ")";
    const uint64_t id = win_kennung(t / u"eins").id;
    if (id == 0 || id != win_kennung(t / u"zwei").id) GTEST_SKIP() << "the file system gives no file ids";
    schreiben(t / u"drei", inhalt);
    std::vector<DuplikatKandidat> k = {
        {t / u"eins", 5000, 0, 1}, {t / u"zwei", 5000, 0, 2}, {t / u"drei", 5000, 0, 3}};
    DuplikatLauf lauf;
    auto e = duplikate_finden(k, 0, lauf, hash_zugang());
    ASSERT_TRUE(e.ok()) << e.fehler();
    ASSERT_EQ(e->gruppen.size(), 1u);
    EXPECT_EQ(e->gruppen[0].ids, (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(e->nicht_lesbar, 0u);
}

} // namespace
