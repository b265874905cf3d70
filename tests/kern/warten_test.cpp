// Sleeping on a word and the short lock built on it must never lose a
// wake-up: a lost one hangs the walk for ever. Each case runs under a
// watchdog so that a hang fails the test instead of stalling the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "kern/sperre.hpp"
#include "kern/suche.hpp"
#include "kern/warten.hpp"

namespace {

// Runs `f` on its own thread; false when it has not ended after a generous
// grace period (the thread is then left behind: it is hung).
bool endet(std::function<void()> f) {
    auto fertig = std::make_shared<std::promise<void>>();
    std::future<void> ende = fertig->get_future();
    std::thread([f = std::move(f), fertig] {
        f();
        fertig->set_value();
    }).detach();
    return ende.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
}

TEST(Warten, PingPongVerliertKeinWecken) {
    // Two threads hand a turn back and forth; each hand-over is one wait and
    // one wake, so a single lost wake-up stops both.
    auto wort = std::make_shared<std::atomic<uint32_t>>(0);
    const uint32_t RUNDEN = 20000;
    bool ok = endet([wort, RUNDEN] {
        auto spieler = [wort, RUNDEN](uint32_t ich) {
            for (uint32_t i = ich; i < 2 * RUNDEN; i += 2) {
                uint32_t v;
                while ((v = wort->load()) != i)
                    warten(*wort, v);
                wort->store(i + 1);
                wecken_einen(*wort);
            }
        };
        std::thread a(spieler, 0), b(spieler, 1);
        a.join();
        b.join();
    });
    ASSERT_TRUE(ok) << "a wake-up was lost: both players sleep";
    EXPECT_EQ(wort->load(), 2 * RUNDEN);
}

TEST(Warten, KurzsperreUnterLast) {
    struct Geteilt {
        Kurzsperre sperre;
        uint64_t zaehler = 0;
    };
    auto g = std::make_shared<Geteilt>();
    const int THREADS = 8, SCHRITTE = 50000;
    bool ok = endet([g, THREADS, SCHRITTE] {
        std::vector<std::thread> t;
        for (int i = 0; i < THREADS; ++i)
            t.emplace_back([g, SCHRITTE] {
                for (int k = 0; k < SCHRITTE; ++k) {
                    std::lock_guard<Kurzsperre> l(g->sperre);
                    ++g->zaehler;
                    if (k % 64 == 0) std::this_thread::yield(); // hold it long enough for others to sleep
                }
            });
        for (auto& x : t)
            x.join();
    });
    ASSERT_TRUE(ok) << "a thread sleeps on a free lock";
    EXPECT_EQ(g->zaehler, uint64_t(THREADS) * SCHRITTE);
}

// A wide tree of folders that exist only in this lister: every folder of
// the first levels holds four subfolders and one file.
class BreiterBaum final : public Lister {
  public:
    uint32_t ordner_lesen(std::u16string_view pfad, std::byte*, Ordnerliste& liste) override {
        std::size_t tiefe = 0;
        for (char16_t c : pfad)
            tiefe += c == u'/';
        if (tiefe < 6)
            for (char16_t n : {u'a', u'b', u'c', u'd'})
                liste.neu(std::u16string_view(&n, 1)).attribute = FILE_ATTRIBUTE_DIRECTORY_;
        liste.neu(u"f").groesse = 1;
        return 0;
    }
};

TEST(Warten, WalkMitVielenArbeiternEndet) {
    // Idle workers sleep on the walk's wake word and are woken one or all at
    // a time as folders are pushed; a lost wake-up leaves the walk waiting
    // for ever with work on the stack or a worker asleep at the end.
    auto lister = std::make_shared<BreiterBaum>();
    for (int lauf = 0; lauf < 10; ++lauf) {
        auto ergebnis = std::make_shared<uint64_t>(0);
        bool ok = endet([lister, ergebnis] {
            Fortschritt fs;
            Schutzregeln regeln;
            Suchauftrag a;
            a.ziel = "/w";
            a.fortschritt = &fs;
            a.regeln = &regeln;
            a.lister = lister.get();
            a.arbeiter = 16;
            a.pfadregeln = Pfadregeln::linux;
            auto e = normal_suchen(a);
            if (e) *ergebnis = e.wert().knoten[0].dateien;
        });
        ASSERT_TRUE(ok) << "walk " << lauf << " never ended";
        // one file in each of the 1 + 4 + 16 + 64 + 256 + 1024 folders
        EXPECT_EQ(*ergebnis, 1365u) << "walk " << lauf;
    }
}

} // namespace
