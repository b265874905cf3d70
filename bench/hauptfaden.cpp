// quarn-bench hauptfaden DIR [--min BYTES]: how long the shell's main thread
// is held while the page scans DIR, starts a duplicate search and fetches its
// answer. The calling thread runs a loop as the shell's main loop does: it
// wakes every millisecond, dispatches the commands the page sends and takes
// the answers and events the other threads hand it. The longest gap between
// two wakes is the longest stall the window would suffer; the same loop idling
// for a second gives the floor to hold it against.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "anwendung/anwendung.hpp"
#include "bench.hpp"

namespace {

class Schleife {
  public:
    void posten(std::function<void()> f) {
        std::lock_guard<std::mutex> g(m_);
        warten_.push_back(std::move(f));
        cv_.notify_one();
    }
    // Runs until `fertig` holds after a wake; the longest gap in seconds.
    double laufen_bis(const std::function<bool()>& fertig) {
        double laengste = 0;
        double zuletzt = sekunden_jetzt();
        for (;;) {
            const double jetzt = sekunden_jetzt();
            laengste = std::max(laengste, jetzt - zuletzt);
            zuletzt = jetzt;
            std::deque<std::function<void()>> dran;
            {
                std::lock_guard<std::mutex> g(m_);
                dran.swap(warten_);
            }
            for (auto& f : dran)
                f();
            if (fertig()) return std::max(laengste, sekunden_jetzt() - zuletzt);
            std::unique_lock<std::mutex> l(m_);
            cv_.wait_for(l, std::chrono::milliseconds(1), [&] { return !warten_.empty(); });
        }
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> warten_;
};

// Events and task answers reach the loop, as they reach the shell's FIFO.
class Schleifenshell : public Shell {
  public:
    explicit Schleifenshell(Schleife& s) : schleife(s) {}
    void ereignis_senden(std::string_view name, std::string wert) override {
        schleife.posten([this, n = std::string(name), w = std::move(wert)] {
            if (w.find("\"fortschritt\"") == std::string::npos) ende[n] = w;
        });
    }
    void blockierend(std::function<void()> arbeit) override { std::thread(std::move(arbeit)).detach(); }
    std::uintptr_t fensterhandle() override { return 0; }
    void fenster_zeigen() override {}

    Schleife& schleife;
    std::map<std::string, std::string> ende; // the last end event by name, read on the loop only
};

class Schleifenantwort : public Antworter {
  public:
    Schleifenantwort(Schleife& s, std::string& z) : schleife(s), ziel(z) {}
    void erfolg(std::string v) override {
        schleife.posten([&z = ziel, v = std::move(v)]() mutable { z = std::move(v); });
    }
    void fehler(std::string t) override {
        schleife.posten([&z = ziel, t = std::move(t)] { z = "fehler:" + t; });
    }
    Schleife& schleife;
    std::string& ziel;
};

int hauptfaden(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench hauptfaden DIR [--min BYTES]\n");
        return 2;
    }
    const uint64_t min = option(a, "--min") ? std::stoull(*option(a, "--min")) : 1;
    Zustand& z = zustand_anlegen({"quarn-bench"});
    Schleife schleife;
    Schleifenshell shell(schleife);
    hauptfenster_merken(z, shell);
    // Sends a command from the loop, as the page's message arrives there, and
    // runs the loop until `fertig`; the longest stall in milliseconds.
    auto rufen = [&](std::string_view name, std::string args, std::string& antwort,
                     const std::function<bool()>& fertig) {
        schleife.posten([&, n = std::string(name), args = std::move(args)] {
            befehl_verteilen(z, shell, n, args, std::make_unique<Schleifenantwort>(schleife, antwort));
        });
        return 1000 * schleife.laufen_bis(fertig);
    };

    const double t_leer = sekunden_jetzt();
    const double leerlauf = 1000 * schleife.laufen_bis([&] { return sekunden_jetzt() - t_leer > 1.0; });

    const std::string suche_args = suchen_argumente(a[0]);
    std::string nr;
    const double t0 = sekunden_jetzt();
    const double suchen = rufen("suchen", suche_args, nr, [&] { return shell.ende.count("suche") > 0; });
    const double t1 = sekunden_jetzt();
    if (shell.ende["suche"].find("\"fertig\"") == std::string::npos) {
        std::fprintf(stderr, "scan %s: %s\n", nr.c_str(), shell.ende["suche"].c_str());
        return 1;
    }

    std::string start;
    const double t2 = sekunden_jetzt();
    const double starten = rufen("duplikate_starten", "{\"min\":" + std::to_string(min) + "}", start,
                                 [&] { return shell.ende.count("duplikate") > 0; });
    const double t3 = sekunden_jetzt();
    if (shell.ende["duplikate"].find("\"fertig\"") == std::string::npos) {
        std::fprintf(stderr, "search: %s %s\n", start.c_str(), shell.ende["duplikate"].c_str());
        return 1;
    }

    std::string antwort;
    const double t4 = sekunden_jetzt();
    const double holen = rufen("duplikate", "{}", antwort, [&] { return !antwort.empty(); });
    const double t5 = sekunden_jetzt();

    std::printf("{\"leerlauf_ms\":%.3f,\"suchen_ms\":%.3f,\"suchen_s\":%.3f,\"duplikate_starten_ms\":%.3f,"
                "\"suche_s\":%.3f,\"duplikate_ms\":%.3f,\"antwort_s\":%.3f,\"antwort_bytes\":%zu,"
                "\"starten_zu_leerlauf\":%.1f,\"duplikate_zu_leerlauf\":%.1f}\n",
                leerlauf, suchen, t1 - t0, starten, t3 - t2, holen, t5 - t4, antwort.size(),
                starten / leerlauf, holen / leerlauf);
    // The detached threads may still be winding down: end without waiting.
    std::fflush(stdout);
    std::_Exit(0);
}

Anmeldung anmeldung("hauptfaden", hauptfaden);

} // namespace
