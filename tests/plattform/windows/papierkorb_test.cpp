// The recycle-bin questions through Win32 under Wine: the volume of a temp
// file, its BitBucket values written with `reg add`, and the file state of
// the duplicate mode.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/win_hilfen.hpp"

namespace {

// The volume GUID of a path as Windows names it, or empty.
std::u16string guid_von(const std::u16string& pfad) {
    wchar_t volumen[300] = {};
    wchar_t name[64] = {};
    if (!GetVolumePathNameW(w(pfad), volumen, 300)) return u"";
    if (!GetVolumeNameForVolumeMountPointW(volumen, name, 64)) return u"";
    auto g = volumen_guid(std::u16string(reinterpret_cast<const char16_t*>(name)));
    return g ? *g : u"";
}

int reg(const std::u16string& befehl) {
    return _wsystem(w(u"reg " + befehl + u" >nul 2>nul"));
}

TEST(PapierkorbWindows, BitBucketValuesDecideOnAFixedDrive) {
    WinOrdner o;
    const std::u16string datei = o / u"datei.bin";
    win_datei(datei, 10);
    if (GetDriveTypeW(w(o.pfad().substr(0, 3))) != DRIVE_FIXED)
        GTEST_SKIP() << "Wine's temp folder is on no fixed drive";
    const std::u16string guid = guid_von(o.pfad());
    Papierkorbpruefer& p = papierkorb_pruefer();
    if (guid.empty()) {
        // Without a volume GUID every unprotected entry may go.
        EXPECT_EQ(p.grund(datei, uint64_t{1} << 40), std::nullopt);
        GTEST_SKIP() << "Wine gives this drive no volume GUID, so no BitBucket key can be read";
    }
    const std::u16string schluessel = u"HKCU\\" + std::u16string(BITBUCKET_SCHLUESSEL) + guid;
    reg(u"delete \"" + schluessel + u"\" /f");
    EXPECT_EQ(p.grund(datei, uint64_t{1} << 40), std::nullopt) << "no key: may go";
    EXPECT_EQ(p.hoechstgroesse(datei), std::nullopt);

    ASSERT_EQ(reg(u"add \"" + schluessel + u"\" /v MaxCapacity /t REG_DWORD /d 1 /f"), 0);
    EXPECT_EQ(p.grund(datei, 1048576), std::nullopt) << "exactly at capacity";
    EXPECT_EQ(p.grund(datei, 1048577), GRUND_ZU_GROSS) << "one byte over";
    EXPECT_EQ(p.hoechstgroesse(datei), uint64_t{1048576});

    ASSERT_EQ(reg(u"add \"" + schluessel + u"\" /v NukeOnDelete /t REG_SZ /d 1 /f"), 0);
    EXPECT_EQ(p.grund(datei, 1), std::nullopt) << "a string is no DWORD";
    ASSERT_EQ(reg(u"add \"" + schluessel + u"\" /v NukeOnDelete /t REG_DWORD /d 1 /f"), 0);
    EXPECT_EQ(p.grund(datei, 1048577), GRUND_PAPIERKORB_AUS) << "switched off beats the size";
    reg(u"delete \"" + schluessel + u"\" /f");
}

TEST(PapierkorbWindows, FileStateAndIdentity) {
    WinOrdner o;
    const std::u16string a = o / u"a.bin", b = o / u"b.bin", hart = o / u"hart.bin";
    win_datei(a, 1234);
    win_datei(b, 1234);
    const auto sa = dateistand_lesen(a), sb = dateistand_lesen(b);
    ASSERT_TRUE(sa && sb);
    EXPECT_EQ(sa->groesse, 1234u);
    EXPECT_TRUE(sa->regulaer);
    EXPECT_NE(sa->zeit, 0u);
    EXPECT_NE(sa->kennung, sb->kennung);
    if (CreateHardLinkW(w(hart), w(a), nullptr)) {
        const auto sh = dateistand_lesen(hart);
        ASSERT_TRUE(sh);
        EXPECT_EQ(sh->geraet, sa->geraet);
        EXPECT_EQ(sh->kennung, sa->kennung) << "a hard link is the same file";
    }
    EXPECT_FALSE(dateistand_lesen(o / u"fehlt"));
    const auto ordner = dateistand_lesen(o.pfad());
    ASSERT_TRUE(ordner);
    EXPECT_FALSE(ordner->regulaer);
}

TEST(PapierkorbWindows, AMoveThatDidNotHappenLeavesTheFile) {
    // Wine may not serve the file operation; whatever it does, an entry
    // counted as still there is still there.
    WinOrdner o;
    const std::u16string datei = o / u"bleibt.bin";
    win_datei(datei, 5);
    auto e = papierkorb_verschieben({datei, o / u"gibt es nicht"}, 0);
    ASSERT_EQ(e.weg.size(), 2u);
    EXPECT_TRUE(e.weg[1]);
    if (!e.weg[0]) EXPECT_NE(GetFileAttributesW(w(datei)), INVALID_FILE_ATTRIBUTES);
}

} // namespace
