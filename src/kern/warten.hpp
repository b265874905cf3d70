#pragma once
// Sleeping on a 32-bit word until it changes, and waking its sleepers.
//
// On Linux this is std::atomic's wait and notify (a futex). The mingw-w64
// libstdc++ 12 has no such primitive: its wait checks the word and then
// sleeps on a condition variable that the notifier signals without taking the
// mutex, so a waiter between the two misses the wake-up and sleeps for ever
// (the walk hung that way). On Windows the word is slept on with
// WaitOnAddress, the system's own futex. Its three functions are declared
// here by hand, exactly as the system declares them, so that this portable
// header pulls in no OS header.
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)

extern "C" {
__declspec(dllimport) int __stdcall WaitOnAddress(volatile void* adresse, void* vergleich,
                                                  std::size_t groesse, unsigned long millisekunden);
__declspec(dllimport) void __stdcall WakeByAddressSingle(void* adresse);
__declspec(dllimport) void __stdcall WakeByAddressAll(void* adresse);
}

inline void warten(std::atomic<uint32_t>& wort, uint32_t alt) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the word is slept on in place");
    // WaitOnAddress may return spuriously: sleep until the word really changed.
    while (wort.load(std::memory_order_relaxed) == alt)
        WaitOnAddress(&wort, &alt, sizeof alt, 0xFFFFFFFFul);
}
inline void wecken_einen(std::atomic<uint32_t>& wort) {
    WakeByAddressSingle(&wort);
}
inline void wecken_alle(std::atomic<uint32_t>& wort) {
    WakeByAddressAll(&wort);
}

#elif defined(__linux__)

inline void warten(std::atomic<uint32_t>& wort, uint32_t alt) {
    wort.wait(alt, std::memory_order_relaxed);
}
inline void wecken_einen(std::atomic<uint32_t>& wort) {
    wort.notify_one();
}
inline void wecken_alle(std::atomic<uint32_t>& wort) {
    wort.notify_all();
}

#else
#error "no sound way to sleep on a word on this platform"
#endif
