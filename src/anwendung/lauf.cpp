#include "anwendung/lauf.hpp"

#include <iterator>

namespace {

// In the order of `Phase`.
constexpr const char* PHASE_TEXTE[] = {"start", "uac", "schnell", "ordnen", "normal", "fertig"};
static_assert(std::size(PHASE_TEXTE) == static_cast<std::size_t>(Phase::fertig) + 1);

} // namespace

const char* phase_text(Phase phase) {
    return PHASE_TEXTE[static_cast<std::size_t>(phase)];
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
