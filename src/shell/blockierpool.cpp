/*
 * Puts blocking tasks into one shared queue, from which detached workers take them first in, first
 * out for as long as the process runs.
 */
#include "shell/blockierpool.hpp"

#include <thread>

namespace {
void ausfuehren(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        // A task's failure must not end the process.
    }
}
} // namespace

Blockierpool::Blockierpool(int arbeiter) {
    for (int i = 0; i < arbeiter; ++i) {
        try {
            std::thread([s = s_] { laufen(s); }).detach();
            // Counted only once the thread exists, so a count of 0 tells hinzu that nobody drains
            // the queue.
            ++arbeiter_;
        } catch (...) {
        }
    }
}

void Blockierpool::hinzu(std::function<void()> arbeit) {
    if (arbeiter_ == 0) {
        try {
            std::thread([f = std::move(arbeit)] { ausfuehren(f); }).detach();
        } catch (...) {
        }
        return;
    }
    {
        std::lock_guard<std::mutex> l(s_->m);
        s_->q.push_back(std::move(arbeit));
    }
    s_->cv.notify_one();
}

void Blockierpool::laufen(const std::shared_ptr<Schlange>& s) {
    for (;;) {
        std::function<void()> f;
        {
            std::unique_lock<std::mutex> l(s->m);
            s->cv.wait(l, [&] { return !s->q.empty(); });
            f = std::move(s->q.front());
            s->q.pop_front();
        }
        // Runs after the lock is released, so a long task holds up neither hinzu nor the other
        // workers.
        ausfuehren(f);
    }
}
