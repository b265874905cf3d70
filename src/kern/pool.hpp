#pragma once
// The core's one way to spread work over threads: a function over the items
// [0, n), run by up to `faeden` threads of which the calling thread is one.
//
// Items are handed out in pieces of `stueck` from one shared counter, so a
// slow item holds back only its own thread. A thread that cannot be started
// is no failure: the threads that did start, and at least the caller, take
// its share. A cancel flag stops the handing out of new pieces; a piece that
// has begun runs to its end. The first exception thrown by the function
// stops the handing out too, and comes back as the failure's text.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kern/ergebnis.hpp"
#include "kern/fehlercodes.hpp"

struct PoolAuftrag {
    // Threads wanted, the caller included; 0 counts as 1.
    unsigned faeden = 1;
    // Items taken from the counter at once: large enough that the counter is
    // no hot spot, small enough that the last pieces spread.
    std::size_t stueck = 1;
    // Set from outside to stop early; read before each piece.
    const std::atomic<bool>* abbrechen = nullptr;
    // How a thread is started; a test replaces it by one that fails.
    std::function<std::thread(std::function<void()>)> starten;
};

struct PoolBericht {
    unsigned gestartet = 0; // threads that ran besides the caller
    bool abgebrochen = false;
    std::string fehler; // the first failure's text; empty when none
    bool ok() const { return !abgebrochen && fehler.empty(); }
};

// Runs f(von, bis) over consecutive pieces covering [0, n) unless cancelled
// or failed. Returns once every started thread has ended.
PoolBericht pool_stuecke(std::size_t n, const PoolAuftrag& auftrag,
                         const std::function<void(std::size_t von, std::size_t bis)>& f);

// Runs f(i) for every item and answers the results in item order. A cancel
// answers "abgebrochen", a failure "intern: " with its text.
template <class T, class F>
Ergebnis<std::vector<T>> pool_abbilden(std::size_t n, const PoolAuftrag& auftrag, F&& f) {
    std::vector<T> werte(n);
    PoolBericht b = pool_stuecke(n, auftrag, [&](std::size_t von, std::size_t bis) {
        for (std::size_t i = von; i < bis; ++i)
            werte[i] = f(i);
    });
    if (!b.fehler.empty())
        return Ergebnis<std::vector<T>>::fehlschlag(mit_ursache(fehlercode("intern"), b.fehler));
    if (b.abgebrochen) return Ergebnis<std::vector<T>>::fehlschlag("abgebrochen");
    return Ergebnis<std::vector<T>>(std::move(werte));
}
