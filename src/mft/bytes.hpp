#pragma once
// Reading numbers out of bytes that came from outside (a volume, a helper).
// Every read is bounds-checked with 64-bit offsets: a field that does not lie
// wholly inside the bytes reads as 0, so no length from the disk can make a
// read leave its buffer. The parsers still test the bounds they need; these
// readers are the floor under them.
#include <cstddef>
#include <cstdint>
#include <span>

using Bytes = std::span<const uint8_t>;

// Whether [off, off + n) lies inside `b`, without wrapping.
inline bool passt(Bytes b, uint64_t off, uint64_t n) {
    return off <= b.size() && n <= b.size() - off;
}

// The `n`-byte little-endian number at `off` (n ≤ 8); 0 when it does not fit.
inline uint64_t le_zahl(Bytes b, uint64_t off, unsigned n) {
    if (!passt(b, off, n)) return 0;
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= uint64_t(b[off + i]) << (8 * i);
    return v;
}
inline uint8_t le8(Bytes b, uint64_t off) {
    return static_cast<uint8_t>(le_zahl(b, off, 1));
}
inline uint16_t le16(Bytes b, uint64_t off) {
    return static_cast<uint16_t>(le_zahl(b, off, 2));
}
inline uint32_t le32(Bytes b, uint64_t off) {
    return static_cast<uint32_t>(le_zahl(b, off, 4));
}
inline uint64_t le64(Bytes b, uint64_t off) {
    return le_zahl(b, off, 8);
}

// The sub-span [off, off + n), or an empty one when it does not fit.
inline Bytes stueck(Bytes b, uint64_t off, uint64_t n) {
    if (!passt(b, off, n)) return {};
    return b.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(n));
}

inline void le_schreiben(uint8_t* ziel, uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        ziel[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint64_t NUMMER_48 = 0xFFFFFFFFFFFFull;
