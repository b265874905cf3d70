#pragma once
// The program's long-lived detached threads: a scan's ticker and worker and
// the command tasks. Bounded parallel work inside one step goes through the
// core's pool (kern/pool.hpp) instead; these threads outlive the command
// that started them.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// Counts the detached threads. The program never waits for them (they end
// with the process); a test that made its own state waits for them before it
// frees it.
class Faeden {
  public:
    void dazu();
    void weg();
    // True when all have ended before `frist`.
    bool warten_bis_leer(std::chrono::steady_clock::duration frist);
    int anzahl();

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int anzahl_ = 0;
};

// Starts a detached thread counted in `faeden`; `arbeit` must catch its own
// failures (one that escapes is dropped, so it cannot end the process).
// Throws std::system_error when no thread can be started.
void faden_starten(Faeden& faeden, std::function<void()> arbeit);
