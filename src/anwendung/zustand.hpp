#pragma once
// The application's shared state: one per process, reached by every command
// and every background thread.
//
// Lock order. Where one thread holds several of these locks at once it takes
// `baum` before `duplikatlauf` and before `duplikat_ergebnis`, and
// `duplikatlauf` before `duplikat_ergebnis`; no code takes them in another
// order, and no other pair is ever held together. Long work (walking, hashing,
// shell operations) never runs while `suchinfo`, `suchlauf`, `duplikatlauf` or
// `duplikat_ergebnis` is held.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kern/baum.hpp"
#include "kern/duplikate.hpp"
#include "kern/ergebnis.hpp"
#include "kern/schutz.hpp"
#include "kern/suche.hpp"

// ---- a value behind its own mutex --------------------------------------------
template <class T> class Gesperrt {
  public:
    class Zugriff {
      public:
        explicit Zugriff(Gesperrt& g) : sperre_(g.m_), wert_(&g.wert_) {}
        T& operator*() { return *wert_; }
        T* operator->() { return wert_; }

      private:
        std::unique_lock<std::mutex> sperre_;
        T* wert_;
    };
    Zugriff sperren() { return Zugriff(*this); }

  private:
    std::mutex m_;
    T wert_{};
};

// ---- the stored tree ---------------------------------------------------------
// A reader-writer lock over the tree of the last finished scan that can be
// poisoned: a thread that fails while it holds the write side may leave the
// tree half changed, so from then on nobody reads or changes it again.
// Every stored tree carries the number of the scan that built it, and a tree
// only ever replaces one of an older scan.
class BaumSperre {
  public:
    class Lesen {
      public:
        Lesen(std::shared_lock<std::shared_mutex> s, const Baum* b, uint64_t nr)
            : sperre_(std::move(s)), baum_(b), nr_(nr) {}
        const Baum& baum() const { return *baum_; }
        const Baum* operator->() const { return baum_; }
        // The number of the scan that built this tree.
        uint64_t nr() const { return nr_; }

      private:
        std::shared_lock<std::shared_mutex> sperre_;
        const Baum* baum_;
        uint64_t nr_;
    };

    // The write side. Leaving its scope by an exception poisons the lock.
    class Schreiben {
      public:
        Schreiben(BaumSperre& s, std::unique_lock<std::shared_mutex> l)
            : sperre_(&s), lock_(std::move(l)), ausnahmen_(std::uncaught_exceptions()) {}
        Schreiben(Schreiben&& o) noexcept
            : sperre_(std::exchange(o.sperre_, nullptr)), lock_(std::move(o.lock_)),
              ausnahmen_(o.ausnahmen_) {}
        Schreiben& operator=(Schreiben&&) = delete;
        ~Schreiben() {
            if (sperre_ && std::uncaught_exceptions() > ausnahmen_) sperre_->vergiftet_.store(true);
        }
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

    // Installs the tree of scan `nr` unless the stored one comes from a newer
    // scan or the lock is poisoned. `danach` runs still under the write lock
    // after a successful install; a failure in it poisons the lock. The
    // replaced tree is freed after the lock is released.
    Einsetzen einsetzen(Baum baum, uint64_t nr, const std::function<void()>& danach);

    bool vergiftet() const { return vergiftet_.load(); }

  private:
    std::shared_mutex m_;
    std::optional<Baum> baum_;
    uint64_t nr_ = 0;
    std::atomic<bool> vergiftet_{false};
};

// ---- one scan job --------------------------------------------------------------
// The phase texts; one object each in the whole program.
inline constexpr char PHASE_START[] = "start";
inline constexpr char PHASE_UAC[] = "uac";
inline constexpr char PHASE_SCHNELL[] = "schnell";
inline constexpr char PHASE_ORDNEN[] = "ordnen";
inline constexpr char PHASE_NORMAL[] = "normal";
inline constexpr char PHASE_FERTIG[] = "fertig";

struct Suchlauf {
    Suchlauf(uint64_t nummer, std::chrono::steady_clock::time_point start) : nr(nummer), beginn(start) {}

    const uint64_t nr;
    Fortschritt fortschritt;
    const std::chrono::steady_clock::time_point beginn;

    // One of the PHASE_ texts.
    const char* phase();
    void phase_setzen(const char* p);
    // Waits until the phase is "fertig" or `dauer` has passed; true when
    // the job has ended.
    bool ende_abwarten(std::chrono::nanoseconds dauer);
    // Runs `senden` only while the phase is still `phase`, and holds the
    // phase meanwhile: a progress report sent this way always comes before
    // the end event, which is sent only after the phase became "fertig".
    template <class F> bool melden_in_phase(const char* phase, F&& senden) {
        std::lock_guard<std::mutex> g(phase_sperre_);
        if (phase_ != phase) return false;
        senden();
        return true;
    }

    // The helper's progress file while it runs.
    std::mutex standdatei_sperre;
    std::optional<std::string> standdatei;

    // A failure outside the walk (the ticker) that must end the job with
    // "fehler": it records the reason and cancels the walk.
    void stoeren(const std::string& grund);
    std::optional<std::string> stoerung();

  private:
    std::mutex phase_sperre_;
    std::condition_variable phase_cv_;
    const char* phase_ = PHASE_START;
    std::mutex stoerung_sperre_;
    std::optional<std::string> stoerung_;
};

// The summary of the last finished scan.
struct Suchinfo {
    std::string ziel;
    bool unterordner = false;
    std::string modus;
    double sekunden = 0.0;
    std::string hinweis;
    uint64_t laufwerk_gesamt = 0;
    uint64_t laufwerk_frei = 0;
};

// The summary with the number of the scan it describes, so that an older
// scan's summary never replaces a newer one's.
struct SuchinfoPlatz {
    Suchinfo info;
    uint64_t nr = 0;
};

// What a duplicate search does, replaceable so that a test can hold the
// finder on a latch or make a thread fail to start.
struct Duplikatwerkzeug {
    using Finder = std::function<Ergebnis<DuplikatFund>(const std::vector<DuplikatKandidat>&, uint64_t cloud,
                                                        DuplikatLauf&)>;
    // The comparison; the finder over the platform's files by default.
    Finder finden;
    // Interval of the progress ticker.
    std::chrono::nanoseconds takt = std::chrono::milliseconds(150);
    // Starts one of the search's threads; `faden_starten` by default.
    std::function<void(std::function<void()>)> starten;
};

// ---- background threads ---------------------------------------------------------
// Counts the program's own detached threads and tasks. The program never
// waits for them (they end with the process); a test that made its own state
// waits for them before it frees it.
class Faeden {
  public:
    void dazu();
    void weg();
    // True when all have ended before `frist`.
    bool warten_bis_leer(std::chrono::steady_clock::duration frist);
    int anzahl();

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int anzahl_ = 0;
};

// What a scan does, replaceable so that a test can make a walk fail, block or
// throw without a real file system.
struct Suchwerkzeug {
    using Weg = std::function<Ergebnis<Baum>(const std::string& ziel, bool unterordner,
                                             Fortschritt& fortschritt, const Schutzregeln& regeln)>;
    // The walk; the platform's normal walk by default.
    Weg suchen;
    // Interval of the progress ticker.
    std::chrono::nanoseconds takt = std::chrono::milliseconds(125);
    // Called by the worker of scan `nr` after it found its job current and
    // before it installs its tree; nothing by default.
    std::function<void(uint64_t nr)> vor_einsetzen;
};

struct Zustand {
    explicit Zustand(std::vector<std::string> argumente = {});
    Zustand(const Zustand&) = delete;
    Zustand& operator=(const Zustand&) = delete;

    BaumSperre baum;
    Gesperrt<SuchinfoPlatz> suchinfo;
    // The scan slot: the current scan job, if any.
    Gesperrt<std::shared_ptr<Suchlauf>> suchlauf;
    // The duplicate slot.
    Gesperrt<std::shared_ptr<DuplikatLauf>> duplikatlauf;
    // Scans started; the first scan has number 1.
    std::atomic<uint64_t> suchlauf_nr{0};
    Gesperrt<std::optional<DuplikatErgebnis>> duplikat_ergebnis;
    // Native handle of the main window, 0 until the setup hook stored it.
    std::atomic<std::uintptr_t> hauptfenster{0};
    // The process arguments, the program path first.
    const std::vector<std::string> argumente;

    Suchwerkzeug werkzeug;
    Duplikatwerkzeug duplikatwerkzeug;
    Faeden faeden;
};

// Starts a detached thread counted in `z.faeden`; `arbeit` must catch its own
// failures. Throws std::system_error when no thread can be started.
void faden_starten(Zustand& z, std::function<void()> arbeit);
