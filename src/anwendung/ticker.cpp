#include "anwendung/ticker.hpp"

#include <utility>

void Jobende::setzen() {
    {
        std::lock_guard<std::mutex> g(m_);
        gesetzt_ = true;
    }
    cv_.notify_all();
}

bool Jobende::gesetzt() {
    std::lock_guard<std::mutex> g(m_);
    return gesetzt_;
}

bool Jobende::abwarten(std::chrono::nanoseconds dauer) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, dauer, [&] { return gesetzt_; });
}

void still_senden(Shell& shell, std::string_view ereignis, std::string json) {
    try {
        shell.ereignis_senden(ereignis, std::move(json));
    } catch (...) {
    }
}
