#include "anwendung/lauf.hpp"

const char* phase_text(Phase phase) {
    switch (phase) {
    case Phase::start:
        return "start";
    case Phase::uac:
        return "uac";
    case Phase::schnell:
        return "schnell";
    case Phase::ordnen:
        return "ordnen";
    case Phase::normal:
        return "normal";
    case Phase::fertig:
        return "fertig";
    }
    return "fertig";
}

Phase Suchlauf::phase() {
    std::lock_guard<std::mutex> g(phase_sperre_);
    return phase_;
}

void Suchlauf::phase_setzen(Phase p) {
    {
        std::lock_guard<std::mutex> g(phase_sperre_);
        phase_ = p;
    }
    if (p == Phase::fertig) ende_.setzen();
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
