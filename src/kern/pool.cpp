#include "kern/pool.hpp"

#include <exception>
#include <mutex>

#include "kern/fehlercodes.hpp"

namespace {

// The state every thread of one call shares.
struct Gemeinsam {
    std::size_t n;
    std::size_t stueck;
    const std::atomic<bool>* abbrechen;
    const std::function<void(std::size_t, std::size_t)>* f;
    std::atomic<std::size_t> naechstes{0}; // first item not yet handed out
    std::atomic<bool> stopp{false};        // a failure: hand out nothing more
    std::atomic<bool> abgebrochen{false};  // the cancel was seen
    std::mutex fehler_sperre;
    std::string fehler;

    void fehlschlag(std::string text) {
        std::lock_guard<std::mutex> g(fehler_sperre);
        if (fehler.empty()) fehler = text.empty() ? "a failure without a text" : std::move(text);
        stopp.store(true);
    }
};

void arbeiten(Gemeinsam& g) {
    try {
        for (;;) {
            if (g.stopp.load(std::memory_order_relaxed)) return;
            if (g.abbrechen && g.abbrechen->load(std::memory_order_relaxed)) {
                g.abgebrochen.store(true);
                return;
            }
            std::size_t von = g.naechstes.fetch_add(g.stueck, std::memory_order_relaxed);
            if (von >= g.n) return;
            std::size_t bis = g.n - von < g.stueck ? g.n : von + g.stueck;
            (*g.f)(von, bis);
        }
    } catch (...) {
        g.fehlschlag(ausnahme_text(std::current_exception()));
    }
}

std::thread standard_start(std::function<void()> arbeit) {
    return std::thread(std::move(arbeit));
}

} // namespace

PoolBericht pool_stuecke(std::size_t n, const PoolAuftrag& auftrag,
                         const std::function<void(std::size_t, std::size_t)>& f) {
    Gemeinsam g;
    g.n = n;
    g.stueck = auftrag.stueck ? auftrag.stueck : 1;
    g.abbrechen = auftrag.abbrechen;
    g.f = &f;

    // No more threads than pieces: a thread without work costs its start.
    std::size_t stuecke = (n + g.stueck - 1) / g.stueck;
    std::size_t faeden = auftrag.faeden ? auftrag.faeden : 1;
    if (faeden > stuecke) faeden = stuecke ? stuecke : 1;

    std::vector<std::thread> laeufer;
    laeufer.reserve(faeden); // a growth that fails must not drop a running thread
    for (std::size_t t = 1; t < faeden; ++t) {
        try {
            auto arbeit = [&g] { arbeiten(g); };
            laeufer.push_back(auftrag.starten ? auftrag.starten(arbeit) : standard_start(arbeit));
        } catch (...) {
            break; // go on with the threads that started
        }
    }
    arbeiten(g);
    for (std::thread& t : laeufer)
        if (t.joinable()) t.join();

    PoolBericht b;
    b.gestartet = static_cast<unsigned>(laeufer.size());
    b.fehler = g.fehler;
    b.abgebrochen = g.abgebrochen.load() && g.fehler.empty() && g.naechstes.load() < n;
    return b;
}
