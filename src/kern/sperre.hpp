#pragma once
// A mutex for critical sections of a few hundred nanoseconds shared by many
// threads: it spins briefly before it sleeps, so a worker that finds it taken
// usually gets it without a trip through the kernel on either side.
#include <atomic>
#include <cstdint>

#include "kern/warten.hpp"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

class Kurzsperre {
  public:
    void lock() {
        uint32_t frei = 0;
        if (zustand_.compare_exchange_strong(frei, 1, std::memory_order_acquire)) return;
        for (int i = 0; i < 200; ++i) {
            pausieren();
            if (zustand_.load(std::memory_order_relaxed) == 0) {
                frei = 0;
                if (zustand_.compare_exchange_weak(frei, 1, std::memory_order_acquire)) return;
            }
        }
        // 2 marks "taken, with sleepers": the holder then wakes one on unlock.
        while (zustand_.exchange(2, std::memory_order_acquire) != 0)
            warten(zustand_, 2);
    }
    bool try_lock() {
        uint32_t frei = 0;
        return zustand_.compare_exchange_strong(frei, 1, std::memory_order_acquire);
    }
    void unlock() {
        if (zustand_.exchange(0, std::memory_order_release) == 2) wecken_einen(zustand_);
    }

  private:
    static void pausieren() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
    std::atomic<uint32_t> zustand_{0};
};
