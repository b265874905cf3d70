// The growable array: growth goes through realloc, so a value taken from the
// array itself must be read before the storage moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "kern/feld.hpp"

namespace {

struct Gross {
    uint64_t a, b, c, d;
};

Feld<uint64_t> voll_bis_zur_grenze() {
    Feld<uint64_t> f;
    f.reserve(16);
    for (uint64_t i = 0; i < 16; ++i)
        f.push_back(1000 + i);
    EXPECT_EQ(f.size(), f.capacity()) << "the next append must grow the array";
    return f;
}

// Each case passes one of the array's own elements at the moment the
// array is full, so the append moves the storage the argument lives in
// (under ASan the old code reads freed memory).
TEST(Feld, OwnElementsSurviveTheGrowth) {
    {
        Feld<uint64_t> f = voll_bis_zur_grenze();
        f.push_back(f[3]);
        ASSERT_EQ(f.size(), 17u);
        EXPECT_EQ(f.back(), 1003u);
    }
    {
        Feld<uint64_t> f = voll_bis_zur_grenze();
        f.anhaengen(f.data() + 10, 6); // the last six, up to the end
        ASSERT_EQ(f.size(), 22u);
        for (uint64_t i = 0; i < 6; ++i)
            EXPECT_EQ(f[16 + i], 1010 + i);
    }
    {
        Feld<uint64_t> f = voll_bis_zur_grenze();
        f.anhaengen(f.data(), f.size()); // the whole array after itself
        ASSERT_EQ(f.size(), 32u);
        for (uint64_t i = 0; i < 16; ++i)
            EXPECT_EQ(f[16 + i], 1000 + i);
    }
    {
        Feld<uint64_t> f = voll_bis_zur_grenze();
        f.resize(40, f[0]);
        ASSERT_EQ(f.size(), 40u);
        for (std::size_t i = 16; i < 40; ++i)
            EXPECT_EQ(f[i], 1000u);
    }
    {
        // A large array, so realloc moves the block rather than extending it.
        Feld<Gross> f;
        f.resize(1 << 16, Gross{7, 8, 9, 10});
        f.reserve(f.size());
        f.push_back(f[12345]);
        EXPECT_EQ(f.back().d, 10u);
    }
}

TEST(Feld, CopiesAndMovesKeepTheValues) {
    Feld<uint32_t> a = {1, 2, 3};
    Feld<uint32_t> b = a;
    b.push_back(4);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(b.size(), 4u);
    a = b;
    EXPECT_TRUE(a == b);
    Feld<uint32_t> c = std::move(a);
    EXPECT_TRUE(c == b);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(std::accumulate(c.begin(), c.end(), 0u), 10u);
    c = c; // self-assignment keeps the values
    EXPECT_EQ(c.size(), 4u);
}

} // namespace
