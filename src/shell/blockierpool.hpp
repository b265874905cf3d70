#pragma once
// A fixed set of worker threads for the commands' blocking work. The workers
// are detached and end with the process: the shell never joins them, because
// it ends the process without running destructors. They share the queue with
// the pool, so a pool that is destroyed leaves them waiting on a live queue.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class Blockierpool {
  public:
    explicit Blockierpool(int arbeiter);
    Blockierpool(const Blockierpool&) = delete;
    Blockierpool& operator=(const Blockierpool&) = delete;

    // Runs `arbeit` on a worker. An exception of the task is swallowed: one
    // task's failure must not end the process. When no worker could be
    // started, the task gets a thread of its own, or is dropped when even
    // that fails.
    void hinzu(std::function<void()> arbeit);
    int arbeiter() const { return arbeiter_; }

  private:
    struct Schlange {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> q;
    };
    static void laufen(const std::shared_ptr<Schlange>& s);
    std::shared_ptr<Schlange> s_ = std::make_shared<Schlange>();
    int arbeiter_ = 0;
};
