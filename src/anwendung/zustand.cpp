#include "anwendung/zustand.hpp"

#include <cstring>
#include <thread>

#include "anwendung/anwendung.hpp"
#include "plattform/plattform.hpp"

// ---- BaumSperre -------------------------------------------------------------------

Ergebnis<BaumSperre::Lesen> BaumSperre::lesen() {
    std::shared_lock<std::shared_mutex> l(m_);
    // A reader that finds the lock poisoned lets go of it at once.
    if (vergiftet_.load()) return Ergebnis<Lesen>::fehlschlag("baum");
    if (!baum_) return Ergebnis<Lesen>::fehlschlag("kein_baum");
    const Baum* b = &*baum_;
    uint64_t nr = nr_;
    return Lesen(std::move(l), b, nr);
}

Ergebnis<BaumSperre::Schreiben> BaumSperre::schreiben() {
    std::unique_lock<std::shared_mutex> l(m_);
    if (vergiftet_.load()) return Ergebnis<Schreiben>::fehlschlag("baum");
    if (!baum_) return Ergebnis<Schreiben>::fehlschlag("kein_baum");
    return Schreiben(*this, std::move(l));
}

BaumSperre::Einsetzen BaumSperre::einsetzen(Baum baum, uint64_t nr, const std::function<void()>& danach) {
    // The old tree (or the refused new one) is freed only after the lock is
    // released: freeing millions of nodes must not hold up the readers.
    std::optional<Baum> frei;
    Einsetzen ergebnis;
    {
        std::unique_lock<std::shared_mutex> l(m_);
        if (vergiftet_.load()) {
            ergebnis = Einsetzen::vergiftet;
            frei.emplace(std::move(baum));
        } else if (baum_ && nr_ >= nr) {
            ergebnis = Einsetzen::aelter;
            frei.emplace(std::move(baum));
        } else {
            frei = std::move(baum_);
            baum_.emplace(std::move(baum));
            nr_ = nr;
            ergebnis = Einsetzen::eingesetzt;
            try {
                if (danach) danach();
            } catch (...) {
                vergiftet_.store(true);
                throw;
            }
        }
    }
    return ergebnis;
}

// ---- Suchlauf ------------------------------------------------------------------------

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

// ---- Faeden -----------------------------------------------------------------------------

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

void faden_starten(Zustand& z, std::function<void()> arbeit) {
    z.faeden.dazu();
    try {
        std::thread([&z, arbeit = std::move(arbeit)]() mutable {
            try {
                arbeit();
            } catch (...) {
                // The work catches its own failures; nothing may end the process.
            }
            // Everything the work holds goes before the count drops, so that
            // nothing of it outlives a wait for the count.
            arbeit = nullptr;
            z.faeden.weg();
        }).detach();
    } catch (...) {
        z.faeden.weg();
        throw;
    }
}

// ---- Zustand --------------------------------------------------------------------------------

Zustand::Zustand(std::vector<std::string> args) : argumente(std::move(args)) {
    werkzeug.suchen = [](const std::string& ziel, bool unterordner, Fortschritt& f,
                         const Schutzregeln& regeln) { return normal_suchen(ziel, unterordner, f, regeln); };
}

Zustand& zustand_anlegen(const std::vector<std::string>& argumente) {
    // Lives until the process ends: detached threads may still reach it while
    // the process exits, so it is never destroyed.
    return *new Zustand(argumente);
}

void hauptfenster_merken(Zustand& z, Shell& shell) {
    try {
        z.hauptfenster.store(shell.fensterhandle(), std::memory_order_relaxed);
    } catch (...) {
        // Without the handle the program starts all the same; its users pass 0.
    }
    // Built now, from the environment at start-up, not during the first scan.
    (void)SCHUTZREGELN();
}
