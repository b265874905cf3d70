// The BLAKE3 library as this build assembled it (the windows_gnu SIMD files)
// must give the digests the Rust b3sum gives on Linux.
#include <gtest/gtest.h>

#include <blake3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string hex(const uint8_t* d, std::size_t n) {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// The input pattern of the BLAKE3 test vectors: byte i is i % 251.
std::vector<uint8_t> muster(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i % 251);
    return v;
}

std::string digest(const std::vector<uint8_t>& daten, std::size_t stueck) {
    blake3_hasher h;
    blake3_hasher_init(&h);
    for (std::size_t i = 0; i < daten.size(); i += stueck)
        blake3_hasher_update(&h, daten.data() + i, std::min(stueck, daten.size() - i));
    uint8_t aus[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&h, aus, BLAKE3_OUT_LEN);
    return hex(aus, BLAKE3_OUT_LEN);
}

TEST(Blake3, WieB3sum) {
    // Digests from b3sum over the same inputs.
    const struct {
        std::size_t laenge;
        const char* soll;
    } faelle[] = {
        {0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
        {1000000, "5e82c663d164c54e4fcdfcd70e3ca464662228bdbad45cce2e0c2bff999064ef"},
    };
    // Whole buffers reach the many-chunk SIMD kernels; small pieces the
    // single-block path.
    for (const auto& f : faelle) {
        auto daten = muster(f.laenge);
        for (std::size_t stueck :
             {std::size_t(1) << 30, std::size_t(65536), std::size_t(1023), std::size_t(64), std::size_t(7)}) {
            if (f.laenge > 100000 && stueck < 64) continue;
            EXPECT_EQ(digest(daten, stueck), f.soll) << f.laenge << " bytes in pieces of " << stueck;
        }
    }
}

} // namespace
