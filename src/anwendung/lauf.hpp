#pragma once
// One scan job: the record shared by the scan slot, the ticker and the
// worker, freed with the last holder.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "anwendung/ticker.hpp"
#include "kern/suche.hpp"

// Where a scan job stands, as its progress events name it.
enum class Phase : std::uint8_t { start, uac, schnell, ordnen, normal, fertig };

// The phase's name in the progress event.
const char* phase_text(Phase phase);

class Helferdateien;

struct Suchlauf {
    Suchlauf(uint64_t nummer, std::chrono::steady_clock::time_point start) : nr(nummer), beginn(start) {}

    // The job's number: the page tells its events apart by it.
    const uint64_t nr;
    // Written by the walk, read by the ticker (its own guards).
    Fortschritt fortschritt;
    // For the seconds in the progress events and the summary.
    const std::chrono::steady_clock::time_point beginn;

    // Moved on by the job's own thread (or by the command whose thread would
    // not start); read by the ticker, which must know what it reports and
    // stop at the end. Guarded by the phase lock.
    Phase phase();
    void phase_setzen(Phase p);
    // Set when the phase becomes "fertig", by `phase_setzen` alone; the
    // ticker waits on it.
    Jobende& ende() { return ende_; }
    // Runs `senden` only while the phase is still `phase`, and holds the
    // phase meanwhile: a progress report sent this way always comes before
    // the end event, which is sent only after the phase became "fertig".
    template <class F> bool melden_in_phase(Phase phase, F&& senden) {
        std::lock_guard<std::mutex> g(phase_sperre_);
        if (phase_ != phase) return false;
        senden();
        return true;
    }

    // The helper's files while it runs: the ticker reads its progress from
    // there (Windows; on Linux the progress comes over the helper's pipe).
    // Set and cleared by the worker, read by the ticker, both under
    // `standdatei_sperre`.
    std::mutex standdatei_sperre;
    std::shared_ptr<const Helferdateien> standdatei;

    // A failure outside the walk (the ticker) that must end the job with
    // "fehler": it records the reason and cancels the walk.
    void stoeren(const std::string& grund);
    std::optional<std::string> stoerung();

  private:
    // Guards `phase_`; held while a progress event is queued.
    std::mutex phase_sperre_;
    Phase phase_ = Phase::start;
    // Its own lock, taken after the phase lock is let go.
    Jobende ende_;
    // Guards `stoerung_`: the ticker records it, the worker reads it at the
    // end; the first reason stays.
    std::mutex stoerung_sperre_;
    std::optional<std::string> stoerung_;
};
