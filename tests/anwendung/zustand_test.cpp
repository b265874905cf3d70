// The stored tree's lock, the task runner and the setup hook.
#include <gtest/gtest.h>

#include "anwendung/aufgaben.hpp"
#include "attrappe.hpp"

namespace {

using E = BaumSperre::Einsetzen;

// Returns the root's path, or the lock's error code if reading is refused, so a test can compare
// either with a plain string. The read lock is held until the text is built and is released on
// return, so a later install isn't blocked.
std::string wurzel(BaumSperre& s) {
    auto l = s.lesen();
    return l ? knoten_pfad_text(l.wert().baum(), 0) : l.fehler();
}

// An empty lock refuses readers and writers alike. The first install needs no particular number: 5
// is accepted without 1 to 4, and the reader gets that number back.
TEST(AnwendungBaumSperre, EmptyUntilTheFirstTree) {
    BaumSperre s;
    EXPECT_EQ(s.lesen().fehler(), "kein_baum");
    EXPECT_EQ(s.schreiben().fehler(), "kein_baum");
    EXPECT_EQ(s.einsetzen(baum_neu("/a", false), 5, nullptr), E::eingesetzt);
    auto l = s.lesen();
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l.wert().nr(), 5u);
}

// The number must be strictly greater than the stored one. With 2 stored, 1 and a second 2 are
// both refused as older, and 3 is accepted. A scan that finishes late therefore can't push out the
// result of a newer one.
TEST(AnwendungBaumSperre, OnlyANewerScanReplacesTheTree) {
    BaumSperre s;
    ASSERT_EQ(s.einsetzen(baum_neu("/zwei", false), 2, nullptr), E::eingesetzt);
    // The callbacks of all three installs set the same flag, so it has to be checked before the
    // accepted install, which does set it.
    bool lief = false;
    EXPECT_EQ(s.einsetzen(baum_neu("/eins", false), 1, [&] { lief = true; }), E::aelter);
    EXPECT_EQ(s.einsetzen(baum_neu("/zwei-noch", false), 2, [&] { lief = true; }), E::aelter);
    EXPECT_FALSE(lief) << "nothing runs for a refused tree";
    EXPECT_EQ(wurzel(s), "/zwei");
    EXPECT_EQ(s.einsetzen(baum_neu("/drei", false), 3, [&] { lief = true; }), E::eingesetzt);
    EXPECT_TRUE(lief);
    EXPECT_EQ(wurzel(s), "/drei");
}

// Sets the target to the same text as the tree's root path. A reader can then tell from the two
// strings alone whether tree and summary belong together.
Suchinfo info_fuer(const std::string& ziel) {
    Suchinfo i;
    i.ziel = ziel;
    i.modus = "normal";
    return i;
}

// The summary is installed and refused with its tree: an older scan's
// summary never overwrites a newer one's, and a reader always gets the pair
// of one scan.
TEST(AnwendungBaumSperre, TheSummaryTravelsWithItsTree) {
    BaumSperre s;
    ASSERT_EQ(s.einsetzen(baum_neu("/zwei", false), 2, nullptr, info_fuer("/zwei")), E::eingesetzt);
    EXPECT_EQ(s.einsetzen(baum_neu("/eins", false), 1, nullptr, info_fuer("/eins")), E::aelter);
    EXPECT_EQ(s.einsetzen(baum_neu("/zwei-noch", false), 2, nullptr, info_fuer("/zwei-noch")), E::aelter);
    {
        // The block ends this read lock before the next install. An install waits for readers to
        // let go, so holding the lock on the same thread would block the test for good.
        auto l = s.lesen();
        ASSERT_TRUE(l.ok());
        EXPECT_EQ(knoten_pfad_text(l.wert().baum(), 0), "/zwei");
        EXPECT_EQ(l.wert().info().ziel, "/zwei");
    }
    ASSERT_EQ(s.einsetzen(baum_neu("/drei", false), 3, nullptr, info_fuer("/drei")), E::eingesetzt);
    EXPECT_EQ(s.lesen().wert().info().ziel, "/drei");

    // Installs from two threads, one counting up and one down, against
    // readers that compare each pair.
    std::atomic<bool> ende{false};
    // Counted in the reader thread and asserted only after the join, so the loop can go on after a
    // mismatch and report how many there were.
    std::atomic<int> falsch{0};
    std::thread leser([&] {
        while (!ende.load()) {
            auto l = s.lesen();
            // Both halves are read under one lock. Two separate reads could straddle an install
            // and report a mismatch that isn't one.
            if (l && knoten_pfad_text(l.wert().baum(), 0) != l.wert().info().ziel) ++falsch;
        }
    });
    std::thread ab([&] {
        // Its first install, 2000, is higher than any other number in the test, so the rest of
        // this loop down to 1001 must be refused.
        for (uint64_t nr = 2000; nr > 1000; --nr)
            s.einsetzen(baum_neu("/ab" + std::to_string(nr), false), nr, nullptr,
                        info_fuer("/ab" + std::to_string(nr)));
    });
    // Starts at 4 because 3 is already stored. These installs succeed until 2000 arrives from the
    // other thread and are refused from then on. Whatever the interleaving, the final state is
    // 2000.
    for (uint64_t nr = 4; nr < 1004; ++nr)
        s.einsetzen(baum_neu("/auf" + std::to_string(nr), false), nr, nullptr,
                    info_fuer("/auf" + std::to_string(nr)));
    ab.join();
    // Set only after both sequences of installs are over, so the reader keeps comparing for as
    // long as the tree can change.
    ende = true;
    leser.join();
    EXPECT_EQ(falsch.load(), 0);
    auto l = s.lesen();
    EXPECT_EQ(l.wert().nr(), 2000u);
    EXPECT_EQ(l.wert().info().ziel, "/ab2000");
}

// What counts is where the exception is when the writer is destroyed. One caught while the writer
// still lives leaves the tree usable; one that leaves its scope poisons the tree, since the change
// may be half done.
TEST(AnwendungBaumSperre, FailureWhileWritingPoisonsForGood) {
    BaumSperre s;
    ASSERT_EQ(s.einsetzen(baum_neu("/a", false), 1, nullptr), E::eingesetzt);

    // Caught inside the write scope: the holder dealt with it, no poison.
    {
        // This writer outlives the inner try block and ends normally, with no exception under way.
        auto w = s.schreiben();
        ASSERT_TRUE(w.ok());
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_FALSE(s.vergiftet());
    EXPECT_TRUE(s.lesen().ok());

    try {
        auto w = s.schreiben();
        w.wert()->knoten[0].groesse = 99; // half changed
        throw std::runtime_error("escapes the write scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(s.vergiftet());
    EXPECT_EQ(s.lesen().fehler(), "baum");
    EXPECT_EQ(s.schreiben().fehler(), "baum");
    // Even a newer, complete tree can't replace a poisoned one. The refusal has its own result, so
    // a caller can tell it from an outdated scan.
    EXPECT_EQ(s.einsetzen(baum_neu("/b", false), 2, nullptr), E::vergiftet);
    EXPECT_EQ(s.lesen().fehler(), "baum") << "the poison is never cleared";
}

#ifndef NDEBUG
// A debug build checks the tree when a change under the write side ends.
TEST(AnwendungBaumSperreDeathTest, ADebugBuildChecksEveryChange) {
    // EXPECT_DEATH runs the block in a child process and matches its error output. The child node
    // is set to 5 while the root stays at 0, and the check fires when w goes out of scope at the
    // end of the block. The test exists only without NDEBUG, as the check belongs to debug builds.
    EXPECT_DEATH(
        {
            BaumSperre s;
            Baum b = baum_neu("/a", false);
            b.knoten.push_back(Knoten{}); // a node without a parent
            b.knoten[1].eltern = 0;
            b.knoten[0].erstes_kind = 1;
            (void)s.einsetzen(std::move(b), 1, nullptr);
            auto w = s.schreiben();
            w.wert()->knoten[1].groesse = 5; // the root's total now lags behind
        },
        "after a change of the stored tree: node 0: groesse 0 is below its children's 5");
}
#endif

TEST(AnwendungBaumSperre, FailureAfterTheInstallPoisons) {
    BaumSperre s;
    // The callback's exception reaches the caller of einsetzen and also poisons the lock. The next
    // reader gets "baum" and not "kein_baum", so the failed install isn't treated as if nothing
    // had been stored.
    EXPECT_THROW(s.einsetzen(baum_neu("/a", false), 1, [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(s.lesen().fehler(), "baum");
}

TEST(AnwendungBaumSperre, ReadersShareWritersExclude) {
    BaumSperre s;
    ASSERT_EQ(s.einsetzen(baum_neu("/a", false), 1, nullptr), E::eingesetzt);
    auto l1 = s.lesen();
    auto l2 = s.lesen();
    ASSERT_TRUE(l1.ok() && l2.ok()) << "two readers at once";
    std::atomic<bool> eingesetzt{false};
    // The install has to wait while l1 and l2 are held, so the flag after it stays false. That
    // check holds whether or not the thread has got as far as the lock, so it needs no sleep.
    std::thread schreiber([&] {
        s.einsetzen(baum_neu("/b", false), 2, nullptr);
        eingesetzt = true;
    });
    // While the readers hold the lock the tree they see stays the same.
    EXPECT_EQ(knoten_pfad_text(l1.wert().baum(), 0), "/a");
    EXPECT_FALSE(eingesetzt.load());
    // Overwriting the results with failures destroys the read guards inside them. Both must go
    // before the join: with one left, the writer would wait for the reader and the join for the
    // writer.
    l1 = Ergebnis<BaumSperre::Lesen>::fehlschlag("los");
    l2 = Ergebnis<BaumSperre::Lesen>::fehlschlag("los");
    schreiber.join();
    EXPECT_EQ(wurzel(s), "/b");
}

// ---- tasks ---------------------------------------------------------------------------

class AnwendungAufgaben : public AnwendungFixture {
  protected:
    // Starts a task as a command would, but with work chosen by the test. The record is shared
    // with the answerer, so it stays valid even if the answer arrives after the caller has let go
    // of it.
    std::shared_ptr<Antworten> starten(std::function<Antwort()> arbeit) {
        auto a = std::make_shared<Antworten>();
        aufgabe_starten(z, shell, std::move(arbeit),
                        std::make_shared<Antwortstelle>(std::make_unique<AttrappenAntworter>(a)));
        return a;
    }
    // Waits for the first answer and copies it under the record's mutex, as a pool thread may have
    // written it. If none came, the failed expectation is recorded and an empty pair returned, so
    // that the list isn't read out of bounds.
    std::pair<bool, std::string> antwort(Antworten& a) {
        EXPECT_TRUE(a.warten());
        std::lock_guard<std::mutex> g(a.m);
        return a.liste.empty() ? std::pair<bool, std::string>{} : a.liste[0];
    }
};

TEST_F(AnwendungAufgaben, FailingTaskAnswersAnErrorOnceWithItsCause) {
    // Covers a standard exception, a thrown int, which has no text to pass on, and std::bad_alloc,
    // whose text differs between standard libraries and is therefore asked for and not written
    // out.
    const std::pair<std::function<Antwort()>, std::string> arbeiten[] = {
        {[]() -> Antwort { throw std::runtime_error("task failed"); }, "intern: task failed"},
        {[]() -> Antwort { throw 7; }, "intern: a failure that is no std::exception"},
        {[]() -> Antwort { throw std::bad_alloc(); }, std::string("intern: ") + std::bad_alloc().what()},
    };
    for (const auto& [arbeit, text] : arbeiten) {
        auto a = starten(arbeit);
        EXPECT_EQ(antwort(*a), (std::pair<bool, std::string>{false, text}));
        // The count is taken after all pool jobs have ended; taken earlier, it could miss a second
        // answer that comes late.
        shell.alle_abwarten();
        EXPECT_EQ(a->anzahl(), 1u);
    }
    // Results that the work returns itself pass through unchanged. Only failures that escape it
    // get the "intern: " prefix.
    auto gut = starten([] { return Antwort::wert(R"({"groesse":5})"); });
    EXPECT_EQ(antwort(*gut), (std::pair<bool, std::string>{true, R"({"groesse":5})"}));
    auto code = starten([] { return Antwort::fehler("kein_baum"); });
    EXPECT_EQ(antwort(*code), (std::pair<bool, std::string>{false, "kein_baum"}));
    shell.alle_abwarten();
    EXPECT_EQ(gut->anzahl(), 1u);
}

// Two ways for the work never to run: the pool rejects the job at once, or accepts it and discards
// it. The caller gets an answer in both, and the text tells them apart, because only a rejection
// has a reason to give.
TEST_F(AnwendungAufgaben, PoolThatRefusesOrDropsStillGetsOneAnswer) {
    shell.pool_verweigert = true;
    auto verweigert = starten([] { return Antwort::null(); });
    EXPECT_EQ(antwort(*verweigert),
              (std::pair<bool, std::string>{false, "intern: no blocking task: pool full"}));
    shell.pool_verweigert = false;

    shell.pool_verwirft = true;
    auto verworfen = starten([] { return Antwort::null(); });
    const std::string unbeantwortet = "intern: the command ended without an answer";
    EXPECT_EQ(antwort(*verworfen), (std::pair<bool, std::string>{false, unbeantwortet}));
    EXPECT_EQ(verworfen->anzahl(), 1u);

    // The three task commands go through the pool.
    for (const char* name : {"aufraeumorte", "temp_leeren"}) {
        Ausgang a = senden(name);
        EXPECT_EQ(a.text, unbeantwortet) << name;
    }
    shell.pool_verwirft = false;
    // With the pool working again the same command reaches its body, so the earlier text came from
    // the dropped job and not from the command.
    EXPECT_EQ(senden("aufraeumorte").text, "nicht_verfuegbar");
    EXPECT_EQ(senden("loeschen", R"({"ids":[1],"duplikate":false})").text, "kein_baum");
}

TEST_F(AnwendungAufgaben, OtherCommandsAnswerWhileATaskRuns) {
    std::mutex m;
    std::condition_variable cv;
    bool frei = false;
    // The task borrows the three locals by reference and blocks until frei is set. The final wait
    // for its answer keeps them alive long enough, since the work must return before its result
    // can be answered.
    auto lang = starten([&] {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return frei; });
        return Antwort::wert("1");
    });
    EXPECT_EQ(senden("abbrechen").text, "null");
    EXPECT_EQ(senden("kinder", R"({"id":0})").text, "kein_baum");
    EXPECT_EQ(lang->anzahl(), 0u);
    {
        std::lock_guard<std::mutex> g(m);
        // Changed under the mutex, so the task can't test the flag and then miss the notification
        // before it sleeps.
        frei = true;
        cv.notify_all();
    }
    EXPECT_EQ(antwort(*lang), (std::pair<bool, std::string>{true, "1"}));
}

// ---- set-up -------------------------------------------------------------------------------

TEST(AnwendungStart, SetupHookStoresTheWindowAndNeverFails) {
    AttrappenShell shell;
    Zustand z({"quarn", "--lang", "en"});
    shell.handle = 0x1234;
    hauptfenster_merken(z, shell);
    EXPECT_EQ(z.hauptfenster.load(), 0x1234u);
    EXPECT_EQ(z.argumente, (std::vector<std::string>{"quarn", "--lang", "en"}));

    // A fresh state, because the first one already holds 0x1234. If the shell throws while handing
    // out the window, the hook swallows the exception and the stored handle stays 0.
    Zustand ohne;
    shell.handle_wirft = true;
    EXPECT_NO_THROW(hauptfenster_merken(ohne, shell));
    EXPECT_EQ(ohne.hauptfenster.load(), 0u);
}

} // namespace
