#pragma once
// Saturating unsigned arithmetic: no real tree or volume reaches the limits,
// a corrupt source must not wrap a total back to a small number.
#include <cstdint>

inline uint64_t satt_addieren(uint64_t a, uint64_t b) {
    return a + b < a ? UINT64_MAX : a + b;
}
inline uint32_t satt_addieren(uint32_t a, uint32_t b) {
    return a + b < a ? UINT32_MAX : a + b;
}
inline uint64_t satt_abziehen(uint64_t a, uint64_t b) {
    return a > b ? a - b : 0;
}
inline uint64_t satt_multiplizieren(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}
