#include "anwendung/faeden.hpp"

#include <thread>

void Faeden::dazu() {
    std::lock_guard<std::mutex> g(m_);
    ++anzahl_;
}

void Faeden::weg() {
    // Notifying under the lock: a waiter that sees zero may free this object
    // as soon as it holds the lock again.
    std::lock_guard<std::mutex> g(m_);
    --anzahl_;
    cv_.notify_all();
}

bool Faeden::warten_bis_leer(std::chrono::steady_clock::duration frist) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, frist, [&] { return anzahl_ == 0; });
}

int Faeden::anzahl() {
    std::lock_guard<std::mutex> g(m_);
    return anzahl_;
}

void faden_starten(Faeden& faeden, std::function<void()> arbeit) {
    faeden.dazu();
    try {
        std::thread([&faeden, arbeit = std::move(arbeit)]() mutable {
            try {
                arbeit();
            } catch (...) {
                // The work reports its own failures with their causes; what
                // still escapes has nobody left to tell, and must not end
                // the process.
            }
            // Everything the work holds goes before the count drops, so that
            // nothing of it outlives a wait for the count.
            arbeit = nullptr;
            faeden.weg();
        }).detach();
    } catch (...) {
        faeden.weg();
        throw;
    }
}
