#pragma once
// A growable array of trivially copyable values. Growth goes through realloc,
// which for large blocks remaps pages instead of copying them, so a tree of
// millions of nodes never holds two copies of its node array at once.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

template <class T> class Feld {
    static_assert(std::is_trivially_copyable_v<T>, "Feld holds plain values only");

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Feld() = default;
    Feld(std::initializer_list<T> werte) { anhaengen(werte.begin(), werte.size()); }
    Feld(const Feld& o) { anhaengen(o.daten_, o.anzahl_); }
    Feld(Feld&& o) noexcept
        : daten_(std::exchange(o.daten_, nullptr)), anzahl_(std::exchange(o.anzahl_, 0)),
          platz_(std::exchange(o.platz_, 0)) {}
    Feld& operator=(const Feld& o) {
        if (this != &o) {
            anzahl_ = 0;
            anhaengen(o.daten_, o.anzahl_);
        }
        return *this;
    }
    Feld& operator=(Feld&& o) noexcept {
        if (this != &o) {
            std::free(daten_);
            daten_ = std::exchange(o.daten_, nullptr);
            anzahl_ = std::exchange(o.anzahl_, 0);
            platz_ = std::exchange(o.platz_, 0);
        }
        return *this;
    }
    ~Feld() { std::free(daten_); }

    std::size_t size() const { return anzahl_; }
    std::size_t capacity() const { return platz_; }
    bool empty() const { return anzahl_ == 0; }
    T* data() { return daten_; }
    const T* data() const { return daten_; }
    T& operator[](std::size_t i) { return daten_[i]; }
    const T& operator[](std::size_t i) const { return daten_[i]; }
    T& back() { return daten_[anzahl_ - 1]; }
    const T& back() const { return daten_[anzahl_ - 1]; }
    T* begin() { return daten_; }
    T* end() { return daten_ + anzahl_; }
    const T* begin() const { return daten_; }
    const T* end() const { return daten_ + anzahl_; }

    void reserve(std::size_t n) {
        if (n > platz_) umziehen(n);
    }
    void clear() { anzahl_ = 0; }
    void pop_back() { --anzahl_; }
    void push_back(const T& w) {
        if (anzahl_ == platz_) wachsen(anzahl_ + 1);
        daten_[anzahl_++] = w;
    }
    void resize(std::size_t n, const T& w = T{}) {
        if (n > platz_) wachsen(n);
        for (std::size_t i = anzahl_; i < n; ++i)
            daten_[i] = w;
        anzahl_ = n;
    }
    void anhaengen(const T* p, std::size_t n) {
        if (n == 0) return;
        if (anzahl_ + n > platz_) wachsen(anzahl_ + n);
        std::memcpy(static_cast<void*>(daten_ + anzahl_), p, n * sizeof(T));
        anzahl_ += n;
    }
    // Takes the first n elements, n at most the capacity, as the array's: for
    // writers that filled reserved room through data() themselves.
    void anzahl_setzen(std::size_t n) { anzahl_ = n; }
    bool operator==(const Feld& o) const {
        return anzahl_ == o.anzahl_ &&
               (anzahl_ == 0 || std::memcmp(daten_, o.daten_, anzahl_ * sizeof(T)) == 0);
    }

  private:
    void wachsen(std::size_t mindestens) {
        std::size_t neu = platz_ < 16 ? 16 : platz_ * 2;
        if (neu < mindestens) neu = mindestens;
        umziehen(neu);
    }
    void umziehen(std::size_t neu) {
        void* p = std::realloc(static_cast<void*>(daten_), neu * sizeof(T));
        if (!p) throw std::bad_alloc();
        daten_ = static_cast<T*>(p);
        platz_ = neu;
    }
    T* daten_ = nullptr;
    std::size_t anzahl_ = 0;
    std::size_t platz_ = 0;
};
