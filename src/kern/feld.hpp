#pragma once
// A growable array of trivially copyable values. Growth goes through realloc,
// which for large blocks remaps pages instead of copying them, so a tree of
// millions of nodes never holds two copies of its node array at once.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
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
    // The value may be one of this array's own elements: it is copied before
    // a growth can move or free the storage it lives in.
    void push_back(const T& w) {
        T kopie = w;
        if (anzahl_ == platz_) wachsen(anzahl_ + 1);
        daten_[anzahl_++] = kopie;
    }
    void resize(std::size_t n, const T& w = T{}) {
        T kopie = w;
        if (n > platz_) wachsen(n);
        for (std::size_t i = anzahl_; i < n; ++i)
            daten_[i] = kopie;
        anzahl_ = n;
    }
    // The values may lie in this array itself; they are found again after a
    // growth moved the storage.
    void anhaengen(const T* p, std::size_t n) {
        if (n == 0) return;
        if (anzahl_ + n > platz_) {
            const bool eigen =
                daten_ && !std::less<const T*>()(p, daten_) && std::less<const T*>()(p, daten_ + anzahl_);
            const std::size_t versatz = eigen ? static_cast<std::size_t>(p - daten_) : 0;
            wachsen(anzahl_ + n);
            if (eigen) p = daten_ + versatz;
        }
        std::memcpy(static_cast<void*>(daten_ + anzahl_), p, n * sizeof(T));
        anzahl_ += n;
    }
    // Takes the first n elements, n at most the capacity, as the array's: for
    // writers that filled reserved room through data() themselves.
    void anzahl_setzen(std::size_t n) { anzahl_ = n; }
    bool operator==(const Feld& o) const {
        // Bytes compare equal values only where a value has no padding: two
        // equal nodes may differ in their unused bytes.
        static_assert(std::has_unique_object_representations_v<T>, "compare the values field by field");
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
