#include "anwendung/baum_sperre.hpp"

BaumSperre::Schreiben::~Schreiben() {
    if (!sperre_) return;
    if (std::uncaught_exceptions() > ausnahmen_) {
        sperre_->vergiftet_.store(true);
        return;
    }
    if (!sperre_->vergiftet_.load()) baum_pruefen_debug(*sperre_->baum_, "a change of the stored tree");
}

Ergebnis<BaumSperre::Lesen> BaumSperre::lesen() {
    std::shared_lock<std::shared_mutex> l(m_);
    // A reader that finds the lock poisoned lets go of it at once.
    if (vergiftet_.load()) return Ergebnis<Lesen>::fehlschlag("baum");
    if (!baum_) return Ergebnis<Lesen>::fehlschlag("kein_baum");
    const Baum* b = &*baum_;
    const uint64_t nr = nr_;
    return Lesen(std::move(l), b, &info_, nr);
}

Ergebnis<BaumSperre::Schreiben> BaumSperre::schreiben() {
    std::unique_lock<std::shared_mutex> l(m_);
    if (vergiftet_.load()) return Ergebnis<Schreiben>::fehlschlag("baum");
    if (!baum_) return Ergebnis<Schreiben>::fehlschlag("kein_baum");
    return Schreiben(*this, std::move(l));
}

BaumSperre::Einsetzen BaumSperre::einsetzen(Baum baum, uint64_t nr, const std::function<void()>& danach,
                                            Suchinfo info) {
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
            // An older scan's tree and summary both stay out.
            ergebnis = Einsetzen::aelter;
            frei.emplace(std::move(baum));
        } else {
            frei = std::move(baum_);
            baum_.emplace(std::move(baum));
            info_ = std::move(info);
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
