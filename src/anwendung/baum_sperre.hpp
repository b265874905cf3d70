#pragma once
// The stored tree of the last finished scan and that scan's summary, behind
// one reader-writer lock, so that no reader pairs one scan's summary with
// another scan's tree.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "kern/ansichten.hpp"
#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"

// A reader-writer lock over the tree that can be poisoned: a thread that
// fails while it holds the write side may leave the tree half changed, so
// from then on nobody reads or changes it again. Every stored tree carries
// the number of the scan that built it and its summary, and a tree only ever
// replaces one of an older scan.
class BaumSperre {
  public:
    class Lesen {
      public:
        Lesen(std::shared_lock<std::shared_mutex> s, const Baum* b, const Suchinfo* info, uint64_t nr)
            : sperre_(std::move(s)), baum_(b), info_(info), nr_(nr) {}
        const Baum& baum() const { return *baum_; }
        const Baum* operator->() const { return baum_; }
        // The summary of the scan that built this tree.
        const Suchinfo& info() const { return *info_; }
        // The number of the scan that built this tree.
        uint64_t nr() const { return nr_; }

      private:
        std::shared_lock<std::shared_mutex> sperre_;
        const Baum* baum_;
        const Suchinfo* info_;
        uint64_t nr_;
    };

    // The write side. Leaving its scope by an exception poisons the lock; a
    // debug build checks the tree's invariants when a change ends.
    class Schreiben {
      public:
        Schreiben(BaumSperre& s, std::unique_lock<std::shared_mutex> l)
            : sperre_(&s), lock_(std::move(l)), ausnahmen_(std::uncaught_exceptions()) {}
        Schreiben(Schreiben&& o) noexcept
            : sperre_(std::exchange(o.sperre_, nullptr)), lock_(std::move(o.lock_)),
              ausnahmen_(o.ausnahmen_) {}
        Schreiben& operator=(Schreiben&&) = delete;
        ~Schreiben();
        Baum& baum() { return *sperre_->baum_; }
        Baum* operator->() { return &*sperre_->baum_; }
        uint64_t nr() const { return sperre_->nr_; }
        // For a failure the holder catches itself but cannot undo.
        void vergiften() { sperre_->vergiftet_.store(true); }

      private:
        BaumSperre* sperre_;
        std::unique_lock<std::shared_mutex> lock_;
        int ausnahmen_;
    };

    enum class Einsetzen { eingesetzt, aelter, vergiftet };

    // "baum" when poisoned, "kein_baum" while no tree is stored.
    Ergebnis<Lesen> lesen();
    Ergebnis<Schreiben> schreiben();

    // Installs the tree of scan `nr` with its summary unless the stored one
    // comes from a newer scan or the lock is poisoned. `danach` runs still
    // under the write lock after a successful install; a failure in it
    // poisons the lock. The replaced tree is freed after the lock is released.
    Einsetzen einsetzen(Baum baum, uint64_t nr, const std::function<void()>& danach, Suchinfo info = {});

    bool vergiftet() const { return vergiftet_.load(); }

  private:
    std::shared_mutex m_;
    // The tree and the summary of one scan, installed and replaced together.
    std::optional<Baum> baum_;
    Suchinfo info_;
    uint64_t nr_ = 0;
    std::atomic<bool> vergiftet_{false};
};
