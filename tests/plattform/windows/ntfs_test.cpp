// The Windows fast mode's pieces: the volume path, the geometry answer, the
// error texts, and what Wine's volumes answer.
#include <gtest/gtest.h>

#include "plattform/plattform.hpp"
#include "plattform/windows/ntfs_windows.hpp"

namespace {
// Lays out a 96-byte answer in the form of the NTFS volume data query. Bytes that are not set here
// stay zero.
std::vector<uint8_t> volumenantwort(uint32_t sektor, uint32_t cluster, uint32_t satz, uint64_t gueltig,
                                    uint64_t lcn) {
    std::vector<uint8_t> b(96, 0);
    auto le = [&](std::size_t off, uint64_t v, unsigned n) {
        // Lowest byte first, as the structure stores it: 4096 in four bytes becomes 00 10 00 00.
        for (unsigned i = 0; i < n; ++i)
            b[off + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The sector count is fixed. Multiplied by the sector size of 512 it gives the 512000000
    // volume bytes expected below.
    le(8, 1000000, 8);
    le(40, sektor, 4);
    le(44, cluster, 4);
    le(48, satz, 4);
    le(56, gueltig, 8);
    le(64, lcn, 8);
    return b;
}
} // namespace

TEST(WindowsMft, VolumePathFromTheDriveLetter) {
    EXPECT_EQ(laufwerkspfad('c'), "\\\\.\\C:");
    EXPECT_EQ(laufwerkspfad('Z'), "\\\\.\\Z:");
    EXPECT_EQ(laufwerkspfad('1'), "\\\\.\\1:");
    // A bare drive root maps to its volume path, while a folder below the root gives no source.
    EXPECT_EQ(ntfs_quelle("d:\\"), "\\\\.\\D:");
    EXPECT_FALSE(ntfs_quelle("D:\\Daten"));
}

TEST(WindowsMft, GeometryFromTheVolumeDataAnswer) {
    auto v = volumendaten_aus(volumenantwort(512, 4096, 1024, 200u << 20, 786432));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->cluster, 4096u);
    EXPECT_EQ(v->satz, 1024u);
    EXPECT_EQ(v->gueltig, 200u << 20);
    EXPECT_EQ(v->mft_lcn, 786432u);
    EXPECT_EQ(v->volumen_bytes, 512000000u);
    // With a record of 1024 bytes the read unit equals the cluster, for 4096 and 65536 alike.
    EXPECT_EQ(leseeinheit(*v), 4096u);
    EXPECT_EQ(leseeinheit(*volumendaten_aus(volumenantwort(512, 65536, 1024, 1, 1))), 65536u);
    EXPECT_TRUE(volumendaten_aus(volumenantwort(512, 4096, 512, 1, 1))) << "512 is the smallest record";
    // A record one byte below the minimum, a cluster size of zero and an answer one byte short of
    // 96 each give an empty result.
    EXPECT_FALSE(volumendaten_aus(volumenantwort(512, 4096, 511, 1, 1)));
    EXPECT_FALSE(volumendaten_aus(volumenantwort(512, 0, 1024, 1, 1)));
    EXPECT_FALSE(volumendaten_aus(std::vector<uint8_t>(95, 0)));
}

TEST(WindowsMft, ErrorTextsCarryTheHresult) {
    EXPECT_EQ(fehlertext_formen("Zugriff verweigert.\r\n", 0x80070005), "Zugriff verweigert. (0x80070005)");
    // With no system text the code stands without brackets. With one, its line break is cut first.
    EXPECT_EQ(fehlertext_formen("", 0x80070015), "0x80070015");
    const std::string t = windows_fehlertext(0x80070005);
    EXPECT_NE(t.find("(0x80070005)"), std::string::npos) << t;
    EXPECT_EQ(windows_fehlertext(0xA0001234), "0xA0001234") << "no system text";
}

TEST(WindowsMft, WinesVolumesRefuseTheFastModeCleanly) {
    // Wine serves no NTFS control codes: opening the volume or asking its
    // geometry fails, and that is an error text, never a table.
    Fortschritt f;
    auto t = mft_lesen("\\\\.\\C:", f);
    ASSERT_FALSE(t);
    const std::string e = t.fehler();
    // A search backwards from position 0 can match only at the front, so whatever follows the
    // prefix is left open.
    EXPECT_TRUE(e == "kein_ntfs" || e == "admin" || e.rfind("laufwerk:", 0) == 0) << e;
    auto keins = mft_lesen("\\\\.\\Q:", f);
    ASSERT_FALSE(keins);
    EXPECT_EQ(keins.fehler().rfind("laufwerk:", 0), 0u) << keins.fehler();
}
