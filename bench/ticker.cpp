// quarn-bench ticker DIR: one scan through the command set, as the page starts
// it, with a shell that only records the time of each event; prints the scan's
// time and the longest gap between two progress events.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "anwendung/anwendung.hpp"
#include "bench.hpp"

namespace {

// Events may come from the scan's threads while ticker sleeps, so m guards both fortschritt and
// ende.
class Uhrshell : public Shell {
  public:
    void ereignis_senden(std::string_view name, std::string wert) override {
        if (name != "suche") return;
        std::lock_guard<std::mutex> g(m);
        if (wert.find("\"fortschritt\"") != std::string::npos)
            fortschritt.push_back(sekunden_jetzt());
        else {
            // Any "suche" event without the progress mark counts as the end. The waiter tests for
            // a non-empty ende, so it is set before the wake, under the lock.
            ende = wert;
            cv.notify_all();
        }
    }
    // Runs on its own thread, so the command's caller isn't held up by the work.
    void blockierend(std::function<void()> arbeit) override { std::thread(std::move(arbeit)).detach(); }
    std::uintptr_t fensterhandle() override { return 0; }
    void fenster_zeigen() override {}

    std::mutex m;
    std::condition_variable cv;
    std::vector<double> fortschritt;
    std::string ende;
};

// Keeps a reference, so the string must outlive the answer. An error lands in the same string,
// marked by "fehler:".
class Merker : public Antworter {
  public:
    explicit Merker(std::string& z) : ziel(z) {}
    void erfolg(std::string v) override { ziel = v; }
    void fehler(std::string t) override { ziel = "fehler:" + t; }
    std::string& ziel;
};

int ticker(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench ticker DIR\n");
        return 2;
    }
    Zustand& z = zustand_anlegen({"quarn-bench"});
    Uhrshell shell;
    hauptfenster_merken(z, shell);
    const std::string suche_args = suchen_argumente(a[0]);
    std::string antwort;
    double t0 = sekunden_jetzt();
    befehl_verteilen(z, shell, "suchen", suche_args, std::make_unique<Merker>(antwort));
    // Locked only after the dispatch: an event sent from within that call would otherwise block on
    // m, held by its own thread. An end that came earlier isn't lost, since wait tests the
    // condition before sleeping.
    std::unique_lock<std::mutex> l(shell.m);
    shell.cv.wait(l, [&] { return !shell.ende.empty(); });
    double t1 = sekunden_jetzt();
    double luecke = 0;
    // The first gap runs from the start of the scan, so a late first event counts; the stretch
    // from the last progress event to the end doesn't. With t0 = 10.0 and events at 10.2, 10.9 and
    // 11.0, the result is 0.7.
    double vorher = t0;
    for (double t : shell.fortschritt) {
        luecke = std::max(luecke, t - vorher);
        vorher = t;
    }
    std::printf("{\"nr\":%s,\"ende\":%s,\"sekunden\":%.3f,\"fortschritt\":%zu,\"groesste_luecke\":%.3f}\n",
                antwort.c_str(), shell.ende.c_str(), t1 - t0, shell.fortschritt.size(), luecke);
    return 0;
}

Anmeldung anmeldung("ticker", ticker);

} // namespace
