// The error codes' answer form: a code, or a code and its cause.
#include <gtest/gtest.h>

#include <stdexcept>

#include "kern/fehlercodes.hpp"

namespace {

TEST(Fehlercodes, CodeAndCauseTravelInOneTextAndPartAgain) {
    struct Fall {
        std::string_view code, ursache, text;
    };
    const Fall faelle[] = {
        {"intern", "", "intern"},
        {"intern", "task failed", "intern: task failed"},
        // Only the first separator parts: the cause may hold its own.
        {"intern", "no blocking task: pool full", "intern: no blocking task: pool full"},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(mit_ursache(f.code, f.ursache), f.text);
        EXPECT_EQ(code_von(f.text), f.code) << f.text;
    }
    // A sentence without the separator is its own "code"; it is none of the
    // table, so the page shows it in its general text.
    EXPECT_EQ(code_von("command \"x\" not found"), "command \"x\" not found");
    EXPECT_FALSE(ist_fehlercode(code_von("command \"x\" not found")));
    EXPECT_TRUE(ist_fehlercode(code_von("intern: x")));
    EXPECT_TRUE(ist_fehlercode(fehlercode("kein_baum")));
    EXPECT_FALSE(ist_fehlercode("Kein_baum"));
    EXPECT_FALSE(ist_fehlercode(""));
}

TEST(Fehlercodes, CaughtFailuresSayWhatTheyWere) {
    auto fangen = [](auto werfen) {
        try {
            werfen();
        } catch (...) {
            return ausnahme_text(std::current_exception());
        }
        return std::string("not thrown");
    };
    EXPECT_EQ(fangen([] { throw std::runtime_error("disk gone"); }), "disk gone");
    EXPECT_EQ(fangen([] { throw std::bad_alloc(); }), std::bad_alloc().what());
    EXPECT_EQ(fangen([] { throw 7; }), "a failure that is no std::exception");
    EXPECT_EQ(ausnahme_text(nullptr), "no failure");
}

} // namespace
