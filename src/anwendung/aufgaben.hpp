#pragma once
// Commands that run off the shell's main thread: their work goes to the
// shell's blocking pool and answers from there, exactly once.
#include <atomic>
#include <functional>
#include <memory>

#include "anwendung/befehle.hpp"

// The one answer of a command, shared by whoever may give it. The first
// answer counts; one that is never given becomes "intern" when the last
// holder lets go, so the page's call never waits forever.
class Antwortstelle {
  public:
    explicit Antwortstelle(std::unique_ptr<Antworter> a) : antworter_(std::move(a)) {}
    Antwortstelle(const Antwortstelle&) = delete;
    Antwortstelle& operator=(const Antwortstelle&) = delete;
    ~Antwortstelle();
    void geben(const Antwort& antwort);

  private:
    std::unique_ptr<Antworter> antworter_;
    std::atomic<bool> gegeben_{false};
};

// Runs a body and turns any failure escaping it into the answer "intern" with
// the failure's text as its cause.
Antwort sicher_ausfuehren(const std::function<Antwort()>& arbeit);

// Runs `arbeit` on the shell's blocking pool and answers its outcome through
// `stelle`; a failing task answers "intern" with its cause, and so does a
// pool that cannot take it. Counted in `z.faeden` until it has ended.
void aufgabe_starten(Zustand& z, Shell& shell, std::function<Antwort()> arbeit,
                     std::shared_ptr<Antwortstelle> stelle);
