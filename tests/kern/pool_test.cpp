/*
 * Runs pool_stuecke and pool_abbilden with varied thread counts, piece sizes and failures.
 * pool_stuecke hands half-open index ranges to a function and answers with a report, while
 * pool_abbilden calls a function per index and gives either the values in index order or an error
 * text. The calling thread takes part in the work. Tests inject their own thread start or cancel
 * flag through PoolAuftrag to bring about cases that would otherwise depend on the machine.
 */
#include "kern/pool.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <system_error>

namespace {

TEST(Pool, AnswersInListOrder) {
    for (unsigned faeden : {1u, 2u, 4u, 16u}) {
        // 5000 items in pieces of 7 leave a last piece of 2 (714 * 7 = 4998). Pieces of 1000 make
        // only 5, fewer than the 16 threads of the last round.
        for (std::size_t stueck : {std::size_t(1), std::size_t(7), std::size_t(1000)}) {
            PoolAuftrag a;
            a.faeden = faeden;
            a.stueck = stueck;
            auto e = pool_abbilden<uint64_t>(5000, a, [](std::size_t i) { return uint64_t(i) * i; });
            ASSERT_TRUE(e.ok()) << faeden << "/" << stueck;
            ASSERT_EQ(e.wert().size(), 5000u);
            for (std::size_t i = 0; i < 5000; ++i)
                ASSERT_EQ(e.wert()[i], uint64_t(i) * i);
        }
    }
    // No items at all is a success with an empty list, not an error.
    PoolAuftrag leer;
    leer.faeden = 8;
    auto e = pool_abbilden<int>(0, leer, [](std::size_t) { return 1; });
    ASSERT_TRUE(e.ok());
    EXPECT_TRUE(e.wert().empty());
}

TEST(Pool, EveryItemExactlyOnce) {
    PoolAuftrag a;
    a.faeden = 8;
    a.stueck = 3;
    // Pieces run on several threads at once, so the counters are atomic. With 1001 items in pieces
    // of 3 the last piece has to stop at 1001, not 1002, or it would write past the end.
    std::vector<std::atomic<int>> gesehen(1001);
    PoolBericht b = pool_stuecke(1001, a, [&](std::size_t von, std::size_t bis) {
        ASSERT_LE(bis, 1001u);
        for (std::size_t i = von; i < bis; ++i)
            gesehen[i]++;
    });
    EXPECT_TRUE(b.ok());
    for (auto& g : gesehen)
        ASSERT_EQ(g.load(), 1);
}

// An exception that leaves the function of a std::thread ends the process, so the pool has to
// catch it and hand its text to the caller behind "intern: ".
TEST(Pool, AFailingFunctionGivesItsCause) {
    PoolAuftrag a;
    a.faeden = 4;
    auto e = pool_abbilden<int>(100, a, [](std::size_t i) -> int {
        if (i == 37) throw std::runtime_error("lesefehler bei 37");
        return 0;
    });
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fehler(), "intern: lesefehler bei 37");

    // An int has no what(), so a fixed text takes the place of the cause.
    auto f = pool_abbilden<int>(10, a, [](std::size_t) -> int { throw 5; });
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.fehler(), "intern: a failure that is no std::exception");
}

TEST(Pool, AThreadThatCannotStartIsNoFailure) {
    // Every start fails: the caller does all of it alone.
    PoolAuftrag a;
    a.faeden = 6;
    // This throws what the std::thread constructor throws when the system has no resources for
    // another thread.
    a.starten = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    std::set<std::thread::id> wer;
    // The set is shared by whichever threads run pieces, hence the lock around the insert.
    std::mutex m;
    PoolBericht b = pool_stuecke(50, a, [&](std::size_t, std::size_t) {
        std::lock_guard<std::mutex> g(m);
        wer.insert(std::this_thread::get_id());
    });
    EXPECT_TRUE(b.ok());
    EXPECT_EQ(b.gestartet, 0u);
    EXPECT_EQ(wer, std::set<std::thread::id>{std::this_thread::get_id()});

    // The third start fails: two threads besides the caller, all items done.
    int versuche = 0;
    a.starten = [&](std::function<void()> arbeit) -> std::thread {
        if (++versuche == 3)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(arbeit));
    };
    auto e = pool_abbilden<int>(200, a, [](std::size_t i) { return int(i); });
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.wert()[199], 199);
}

TEST(Pool, CancelStopsHandingOut) {
    std::atomic<bool> abbrechen{false};
    PoolAuftrag a;
    a.faeden = 4;
    a.abbrechen = &abbrechen;
    std::atomic<std::size_t> gelaufen{0};
    PoolBericht b = pool_stuecke(100000, a, [&](std::size_t, std::size_t) {
        // The increment returns the new value, so exactly one call sees 10 and sets the flag. The
        // bound below then lets 13 calls pass: ten up to the cancel and one more on each of three
        // other threads.
        if (++gelaufen == 10) abbrechen.store(true);
    });
    EXPECT_TRUE(b.abgebrochen);
    EXPECT_TRUE(b.fehler.empty());
    // Each thread finishes at most the piece it holds.
    EXPECT_LT(gelaufen.load(), 10u + 4u);

    // The flag is still set, so this run is cancelled from its start. pool_abbilden reports that
    // as an error, since it has no full list to give.
    auto e = pool_abbilden<int>(100, a, [](std::size_t) { return 0; });
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fehler(), "abgebrochen");

    // A cancel that comes after the last piece changes nothing.
    std::atomic<bool> spaet{false};
    a.abbrechen = &spaet;
    // With one thread the piece that ends at 5 is surely the last one to run, so the flag is set
    // when no work is left.
    a.faeden = 1;
    b = pool_stuecke(5, a, [&](std::size_t, std::size_t bis) {
        if (bis == 5) spaet.store(true);
    });
    EXPECT_TRUE(b.ok());
}

} // namespace
