#include "anwendung/lauf.hpp"

#include <cstring>

const char* Suchlauf::phase() {
    std::lock_guard<std::mutex> g(phase_sperre_);
    return phase_;
}

void Suchlauf::phase_setzen(const char* p) {
    {
        std::lock_guard<std::mutex> g(phase_sperre_);
        phase_ = p;
    }
    phase_cv_.notify_all();
}

bool Suchlauf::ende_abwarten(std::chrono::nanoseconds dauer) {
    std::unique_lock<std::mutex> l(phase_sperre_);
    return phase_cv_.wait_for(l, dauer, [&] { return std::strcmp(phase_, PHASE_FERTIG) == 0; });
}

void Suchlauf::stoeren(const std::string& grund) {
    {
        std::lock_guard<std::mutex> g(stoerung_sperre_);
        if (!stoerung_) stoerung_ = grund;
    }
    fortschritt.abbrechen.store(true);
}

std::optional<std::string> Suchlauf::stoerung() {
    std::lock_guard<std::mutex> g(stoerung_sperre_);
    return stoerung_;
}
