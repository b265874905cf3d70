// The Windows helper: its argument checks, and a run under Wine started
// through ShellExecuteExW (with the plain verb: Wine has no consent prompt),
// which cannot read a volume there and must leave no file behind.
#include <gtest/gtest.h>

#include <thread>

#include "kern/text.hpp"
#include "mft/helfer.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/ntfs_windows.hpp"
#include "plattform/windows/win_hilfen.hpp"

namespace {

// This test binary is also the helper. QUARN_TEST_HELFER_WARTEN holds it
// back first, so a test can cancel it while it runs.
const int helfer_einstieg = [] {
    auto a = prozess_argumente();
    if (a.size() >= 2 && a[1] == "--mft-helfer") {
        if (umgebung("QUARN_TEST_HELFER_WARTEN")) Sleep(20000);
        ExitProcess(static_cast<UINT>(mft_helfer(a)));
    }
    return 0;
}();

std::string temp() {
    wchar_t b[MAX_PATH + 2] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, b);
    return utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(b), n));
}

// Files of our helpers left in the temp folder.
int reste() {
    WIN32_FIND_DATAW fd;
    const std::u16string muster =
        text_zu_utf16(temp() + "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-*");
    HANDLE h = FindFirstFileW(w(muster), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do
        ++n;
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

} // namespace

TEST(WindowsHelfer, ArgumentsAsTheEdgeListSays) {
    const std::string t = temp();
    const auto kanonisch = kanonischer_pfad(t.substr(0, t.size() - 1));
    ASSERT_TRUE(kanonisch);
    CreateDirectoryW(w(text_zu_utf16(t + "unter")), nullptr);
    struct F {
        std::vector<std::string> a;
        bool gueltig;
    };
    const std::vector<F> faelle = {
        {{"q", "--mft-helfer", "c", t + "quarn-mft-1-2.bin"}, true},
        {{"q", "--mft-helfer", "Cx", t + "quarn-mft-1-2.bin"}, true},
        {{"q", "--mft-helfer", "1", t + "quarn-mft-1-2.bin"}, false},
        {{"q", "--mft-helfer", "", t + "quarn-mft-1-2.bin"}, false},
        {{"q", "--mft-helfer", "c"}, false},
        {{"q", "--mft-helfer", "c", t + "unter\\quarn-mft-1-2.bin"}, false},
        {{"q", "--mft-helfer", "c", t + "quarn-mft-1.txt"}, false},
        {{"q", "--mft-helfer", "c", t + "quarn-mft-.bin"}, true},
        {{"q", "--mft-helfer", "c", t + "quarn-mft.bin"}, false},
    };
    for (const F& f : faelle)
        EXPECT_EQ(helfer_argumente_gueltig(f.a, kanonisch), f.gueltig) << f.a.back() << " " << f.a[2];
    EXPECT_EQ(mft_helfer({"q", "--mft-helfer", "1", t + "quarn-mft-1-2.bin"}), HELFER_ARGUMENTE);
}

TEST(WindowsHelfer, ARunThatCannotReadTheVolumeLeavesNoFile) {
    Fortschritt f;
    auto lauf = helfer_starten("\\\\.\\C:", programmpfad(), {}, 0, f);
    ASSERT_TRUE(lauf) << lauf.fehler();
    EXPECT_EQ(lauf->code, HELFER_FEHLER) << "Wine serves no NTFS volume";
    EXPECT_TRUE(lauf->ergebnis.empty());
    EXPECT_EQ(reste(), 0);
}

TEST(WindowsHelfer, ACancelStopsTheHelperAndRemovesItsFiles) {
    SetEnvironmentVariableW(L"QUARN_TEST_HELFER_WARTEN", L"1");
    Fortschritt f;
    std::thread abbrecher([&] {
        Sleep(500);
        f.abbrechen.store(true);
    });
    const DWORD start = GetTickCount();
    auto lauf = helfer_starten("\\\\.\\C:", programmpfad(), {}, 0, f);
    abbrecher.join();
    SetEnvironmentVariableW(L"QUARN_TEST_HELFER_WARTEN", nullptr);
    ASSERT_FALSE(lauf);
    EXPECT_EQ(lauf.fehler(), "abgebrochen");
    EXPECT_LT(GetTickCount() - start, 15000u) << "terminated, not waited for";
    EXPECT_EQ(reste(), 0);
}
