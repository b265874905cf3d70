// The clean-up places' Win32 calls and the check of a scan's target, as far as Wine serves them.
#include <gtest/gtest.h>

#include "hilfen/hilfen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"
#include "win32/win32.hpp"

namespace {

TEST(WindowsAufraeumen, TempFolderExistsWithoutTrailingBackslash) {
    std::string t = temp_ordner();
    ASSERT_FALSE(t.empty());
    EXPECT_NE(t.back(), '\\') << t;
    EXPECT_EQ(ordner_pruefen(t), Zielart::ordner) << t;
}

TEST(WindowsAufraeumen, DirectorySearchGivesTheFileSize) {
    TempOrdner t;
    datei_schreiben(t / "gross.sys", std::string(70000, 'p'));
    // The plain path, as the system files are looked up.
    std::string plain = (t / "gross.sys").substr(t.pfad().rfind("\\\\?\\", 0) == 0 ? 4 : 0);
    EXPECT_EQ(dateigroesse_finden(plain), std::optional<uint64_t>(70000));
    EXPECT_EQ(dateigroesse_finden(plain + ".fehlt"), std::nullopt);
}

TEST(WindowsAufraeumen, SystemDriveFollowsTheEnvironment) {
    std::optional<std::string> vorher = umgebung("SystemDrive");
    SetEnvironmentVariableW(L"SystemDrive", L"Q:");
    EXPECT_EQ(systemlaufwerk(), "Q:");
    EXPECT_FALSE(windows_old_da()); // no Q: drive here
    EXPECT_EQ(ruhezustand_groesse(), 0u);
    SetEnvironmentVariableW(L"SystemDrive", nullptr);
    EXPECT_EQ(systemlaufwerk(), "C:");
    if (vorher) {
        std::u16string w = text_zu_utf16(*vorher);
        SetEnvironmentVariableW(L"SystemDrive", reinterpret_cast<const wchar_t*>(w.c_str()));
    }
}

// A target where nothing is is told from one that is no folder, so that a
// folder scanned again after it went away gets the not-found text.
TEST(WindowsZiel, AMissingTargetIsToldFromAFile) {
    TempOrdner t;
    datei_schreiben(t / "datei", "x");
    ordner_anlegen(t / "ordner");
    EXPECT_EQ(ordner_pruefen(t / "ordner"), Zielart::ordner);
    EXPECT_EQ(ordner_pruefen(t / "datei"), Zielart::kein_ordner);
    EXPECT_EQ(ordner_pruefen(t / "fehlt"), Zielart::fehlt);
    EXPECT_EQ(ordner_pruefen(t / "fehlt\\unter"), Zielart::fehlt);
    EXPECT_EQ(ordner_pruefen("Z:"), Zielart::kein_ordner) << "not absolute";
}

} // namespace
