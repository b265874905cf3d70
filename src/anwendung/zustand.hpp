#pragma once
// The application's shared state: one per process, reached by every command
// and every background thread. Its parts live in files of their own: the
// stored tree with its summary (baum_sperre.hpp), one scan job (lauf.hpp),
// the detached threads (faeden.hpp).
//
// Locks held together: every nesting there is, outer lock first. No code
// takes two of them in another order, and no other two locks of the
// application or the shell are ever held at once.
//   loeschsperre -> baum: a removal checks the tree on its read side, lets
//       go, moves the entries to the trash, then updates the tree on its
//       write side, all as the process's one removal.
//   loeschsperre -> baum (read) -> duplikat_ergebnis: a removal of duplicates
//       reads the stored result beside the tree it checks against.
//   baum (write) -> duplikatlauf -> duplikat_ergebnis: a scan that installs
//       its tree cancels the duplicate search and drops its result in the
//       same write (`BaumSperre::einsetzen`), so no reader sees the new tree
//       with an old result.
//   baum (read) -> duplikat_ergebnis: the `duplikate` answer reads the
//       result together with the tree it was found in.
//   duplikatlauf -> duplikat_ergebnis, and duplikatlauf -> the search's
//       reason of failure (duplikatlauf.cpp): a search that finds itself in
//       its slot stores its result or reads why it failed while no newer
//       search can take the slot.
//   a scan's phase lock -> the shell's outgoing queue: a progress event is
//       queued while its phase still holds, so it always comes before the
//       end event (`Suchlauf::melden_in_phase`).
// Taken alone: `suchlauf`, `faeden`, a scan's `standdatei_sperre` and its
// failure lock, a ticker's end, the shell's pending answers, its blocking
// pool and the window icons it keeps. Under the tree's lock the core and the platform layer take only
// inner locks of their own, which call nothing back.
//
// Long work: the walk, hashing and the shell's operations never run while
// `suchlauf`, `duplikatlauf` or `duplikat_ergebnis` is held. A removal's
// move to the trash and the temp clean-up hold `loeschsperre` alone; the
// removal's check, which asks the file system about every entry, holds the
// tree's read side too.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anwendung/baum_sperre.hpp"
#include "anwendung/faeden.hpp"
#include "anwendung/lauf.hpp"
#include "anwendung/schnellmodus.hpp"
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

// What a scan does, replaceable so that a test can make a walk fail, block or
// throw without a real file system.
struct Suchwerkzeug {
    using Weg = std::function<Ergebnis<Baum>(const std::string& ziel, bool unterordner,
                                             Fortschritt& fortschritt, const Schutzregeln& regeln)>;
    // The walk; the platform's normal walk by default.
    Weg suchen;
    // The check of a target; `ordner_pruefen` by default.
    std::function<Zielart(std::string_view ziel)> pruefen;
    // Interval of the progress ticker.
    std::chrono::nanoseconds takt = std::chrono::milliseconds(125);
    // Called by the worker of scan `nr` after it found its job current and
    // before it installs its tree; nothing by default.
    std::function<void(uint64_t nr)> vor_einsetzen;
    // The NTFS fast mode's services.
    Schnellwerkzeug schnell;
};

struct Zustand {
    explicit Zustand(std::vector<std::string> argumente = {});
    Zustand(const Zustand&) = delete;
    Zustand& operator=(const Zustand&) = delete;

    // The tree of the last finished scan with that scan's summary, which
    // every view reads and a removal changes; its own reader-writer lock.
    BaumSperre baum;
    // The scan slot: the current scan job, if any. A job finds out here
    // whether it is still current, and a new scan or a cancel finds the job
    // to stop. Guarded by its own mutex.
    Gesperrt<std::shared_ptr<Suchlauf>> suchlauf;
    // The duplicate slot: the current duplicate search, as for scans.
    // Guarded by its own mutex.
    Gesperrt<std::shared_ptr<DuplikatLauf>> duplikatlauf;
    // Scan requests taken, whether their target proved a folder or not;
    // the first has number 1. Atomic: the number is taken before the slot.
    std::atomic<uint64_t> suchlauf_nr{0};
    // The last finished duplicate search's result, which the `duplikate`
    // answer and a removal of duplicates read. Guarded by its own mutex.
    Gesperrt<std::optional<DuplikatErgebnis>> duplikat_ergebnis;
    // Native handle of the main window, 0 until the setup hook stored it:
    // the parent the platform's calls are given (elevation, the trash, the
    // clean-up). Atomic: stored on the main thread, read by every job.
    std::atomic<std::uintptr_t> hauptfenster{0};
    // The process arguments, the program path first; never changes.
    const std::vector<std::string> argumente;

    // One removal at a time (check, move and tree update, the temp clean-up
    // too): two at once could each keep the other's copy as the one that stays.
    std::mutex loeschsperre;

    // What a scan and a duplicate search do, replaceable by a test; set while
    // no job runs, read by the jobs.
    Suchwerkzeug werkzeug;
    Duplikatwerkzeug duplikatwerkzeug;
    // The detached threads, counted so that a test can wait for them.
    Faeden faeden;
};

// Starts a detached thread counted in `z.faeden` (faeden.hpp).
inline void faden_starten(Zustand& z, std::function<void()> arbeit) {
    faden_starten(z.faeden, std::move(arbeit));
}
