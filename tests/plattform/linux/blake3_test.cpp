#include <gtest/gtest.h>

#include <random>

#include "blake3.h"
#include "hilfen/hilfen.hpp"

namespace {

TEST(Blake3, DigestOfAFileEqualsB3sum) {
    TempOrdner t;
    std::mt19937 zufall(7);
    for (std::size_t groesse : {0u, 1u, 1024u, 64u * 1024u + 3u, 3u * 1024u * 1024u + 17u}) {
        std::string inhalt(groesse, '\0');
        for (char& c : inhalt)
            c = static_cast<char>(zufall());
        std::string pfad = t / ("f" + std::to_string(groesse));
        datei_schreiben(pfad, inhalt);
        blake3_hasher h;
        blake3_hasher_init(&h);
        // fed in uneven pieces, as the incremental hasher is used
        for (std::size_t i = 0; i < inhalt.size(); i += 7777)
            blake3_hasher_update(&h, inhalt.data() + i, std::min<std::size_t>(7777, inhalt.size() - i));
        uint8_t aus[BLAKE3_OUT_LEN];
        blake3_hasher_finalize(&h, aus, BLAKE3_OUT_LEN);
        std::string hex;
        for (uint8_t b : aus) {
            static const char* z = "0123456789abcdef";
            hex += z[b >> 4];
            hex += z[b & 15];
        }
        int status = 0;
        std::string b3 = befehl("b3sum --no-names " + shell_wort(pfad), &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(hex + "\n", b3) << groesse;
    }
}

} // namespace
