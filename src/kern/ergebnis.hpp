#pragma once
// A value or a short error text; inner steps report texts that the edge turns
// into codes or notes.
#include <optional>
#include <string>
#include <utility>

template <class T> class [[nodiscard]] Ergebnis {
  public:
    Ergebnis(T wert) : wert_(std::move(wert)) {}
    static Ergebnis fehlschlag(std::string text) {
        Ergebnis e;
        e.fehler_ = std::move(text);
        return e;
    }
    bool ok() const { return wert_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& wert() { return *wert_; }
    const T& wert() const { return *wert_; }
    T* operator->() { return &*wert_; }
    const std::string& fehler() const { return fehler_; }

  private:
    Ergebnis() = default;
    std::optional<T> wert_;
    std::string fehler_;
};
