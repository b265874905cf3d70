#pragma once
// What the background jobs (the scan, the duplicate search) share to report:
// the progress ticker and the send whose failure the job outlives.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

// The end of a job as its ticker waits for it. Set once, it wakes the ticker
// at once: no tick follows the end, and the ticker's thread does not outlive
// its job by an interval.
class Jobende {
  public:
    void setzen();
    bool gesetzt();
    // Waits until the end is set or `dauer` has passed; true when it is set.
    bool abwarten(std::chrono::nanoseconds dauer);

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool gesetzt_ = false;
};

// The ticker's loop: runs `ticken` once per `takt`, the first time one
// interval after the start, until the job has ended or `ticken` returns false.
template <class F> void ticker_laufen(Jobende& ende, std::chrono::nanoseconds takt, F&& ticken) {
    while (!ende.abwarten(takt))
        if (!ticken()) return;
}

// Sends an event of a job; a failed send is dropped and the job goes on.
void still_senden(Shell& shell, std::string_view ereignis, std::string json);
