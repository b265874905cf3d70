// The program icon as the build renders it: every size the window's icon
// list and the Windows icon metrics ask for, embedded as a PNG of that size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/seiten.hpp"

namespace {

uint32_t gross_endian(const std::string& s, std::size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

TEST(Symbol, EverySizeIsEmbeddedAsASquarePngOfThatSize) {
    for (int g : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        std::string pfad = "symbol/quarn-" + std::to_string(g) + ".png";
        SCOPED_TRACE(pfad);
        const SeitenDatei* d = seite_finden(pfad);
        ASSERT_NE(d, nullptr);
        auto png = seite_entpacken(*d);
        ASSERT_TRUE(png);
        ASSERT_GT(png->size(), 24u);
        EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png->substr(12, 4), "IHDR");
        EXPECT_EQ(gross_endian(*png, 16), uint32_t(g));
        EXPECT_EQ(gross_endian(*png, 20), uint32_t(g));
    }
}

} // namespace
