// The tree's invariants: a finished tree passes, and each kind of damage a
// writer could do is named by its first violation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kern/abschluss.hpp"
#include "kern/baum.hpp"

namespace {

uint32_t neu(Baum& b, uint32_t eltern, uint16_t flags, uint64_t groesse = 0) {
    Knoten k;
    k.eltern = eltern;
    k.flags = flags;
    k.groesse = groesse;
    k.belegt = groesse;
    k.dateien = (flags & ORDNER) ? 0 : 1;
    auto [s, l] = name_anfuegen(b, u"n");
    k.name_start = s;
    k.name_laenge = l;
    b.knoten.push_back(k);
    return static_cast<uint32_t>(b.knoten.size() - 1);
}

// /r: 1 folder a (with files 4: 30 and 5: 20), 2 file 100, 3 file 10.
// Finished: the root's chain 2, a (50), 3; a's chain 4, 5.
Baum fertiger_baum() {
    Baum b = baum_neu("/r", false);
    uint32_t a = neu(b, 0, ORDNER);
    neu(b, 0, 0, 100);
    neu(b, 0, 0, 10);
    neu(b, a, 0, 30);
    neu(b, a, 0, 20);
    baum_abschliessen(b, Schutzregeln{});
    return b;
}

TEST(BaumPruefen, AFinishedTreePasses) {
    EXPECT_EQ(baum_pruefen(fertiger_baum()), "");
    EXPECT_EQ(baum_pruefen(baum_neu("/leer", false)), "");
    // Totals at the limit: the children's sum saturates, the folder holds the limit.
    Baum b = baum_neu("/r", false);
    neu(b, 0, 0, UINT64_MAX - 1);
    neu(b, 0, 0, 10);
    baum_abschliessen(b, Schutzregeln{});
    EXPECT_EQ(baum_pruefen(b), "");
}

TEST(BaumPruefen, ARemovedEntryMayLeaveItsParentsChain) {
    Baum b = fertiger_baum();
    // As the removal leaves it: node 2 unlinked and marked, the root lowered.
    b.knoten[0].erstes_kind = 1;
    b.knoten[2].flags |= ENTFERNT;
    b.knoten[0].groesse -= 100;
    b.knoten[0].belegt -= 100;
    b.knoten[0].dateien -= 1;
    EXPECT_EQ(baum_pruefen(b), "");
}

TEST(BaumPruefen, NamesTheFirstViolation) {
    struct Fall {
        const char* was;
        std::function<void(Baum&)> schaden;
        std::string erwartet;
    } faelle[] = {
        {"no nodes", [](Baum& b) { b.knoten.clear(); }, "no root: the tree has no nodes"},
        {"a root with a parent", [](Baum& b) { b.knoten[0].eltern = 1; },
         "node 0 is no root: its parent is 1"},
        {"a file as root", [](Baum& b) { b.knoten[0].flags = 0; }, "node 0 is no folder"},
        {"a parent placed after its child",
         [](Baum& b) {
             // node 4 (a file of a) now claims node 5 as its parent
             b.knoten[4].eltern = 5;
         },
         "node 4: its parent 5 does not stand before it"},
        {"a node that is its own parent", [](Baum& b) { b.knoten[3].eltern = 3; },
         "node 3: its parent 3 does not stand before it"},
        {"a file as parent", [](Baum& b) { b.knoten[5].eltern = 2; }, "node 5: its parent 2 is no folder"},
        {"a name past the pool",
         [](Baum& b) { b.knoten[3].name_start = static_cast<uint32_t>(b.namen.size()); },
         "node 3: name range 7+1 ends beyond the name pool of 7"},
        {"a name ending exactly one past the pool",
         [](Baum& b) {
             b.knoten[5].name_laenge = static_cast<uint16_t>(b.namen.size() - b.knoten[5].name_start + 1);
         },
         "node 5: name range 6+2 ends beyond the name pool of 7"},
        {"an unsorted chain",
         [](Baum& b) {
             // root chain 2, 1, 3 becomes 1, 2, 3: 50 before 100
             b.knoten[0].erstes_kind = 1;
             b.knoten[1].naechster = 2;
             b.knoten[2].naechster = 3;
         },
         "node 0: its chain is out of order at 1 then 2"},
        {"equal sizes out of id order",
         [](Baum& b) {
             b.knoten[5].groesse = b.knoten[4].groesse;
             b.knoten[5].belegt = b.knoten[4].belegt;
             b.knoten[1].erstes_kind = 5;
             b.knoten[5].naechster = 4;
             b.knoten[4].naechster = KEIN;
         },
         "node 1: its chain is out of order at 5 then 4"},
        {"a loop in a chain", [](Baum& b) { b.knoten[3].naechster = 2; },
         "node 0: its chain is out of order at 3 then 2"},
        {"a child in a stranger's chain", [](Baum& b) { b.knoten[5].naechster = 3; },
         "node 1: its chain holds node 3 whose parent is 0"},
        {"a chain naming no node", [](Baum& b) { b.knoten[5].naechster = 99; },
         "node 1: its chain names 99, not a node"},
        {"a node left out of its chain", [](Baum& b) { b.knoten[1].naechster = KEIN; },
         "node 3: missing from the chain of its parent 0"},
        {"a file with children", [](Baum& b) { b.knoten[2].erstes_kind = 3; },
         "node 2: a file with children"},
        {"a wrong total", [](Baum& b) { b.knoten[1].groesse = 49; },
         "node 1: groesse 49 is below its children's 50"},
        {"a wrong allocated total", [](Baum& b) { b.knoten[0].belegt = 0; },
         "node 0: belegt 0 is below its children's 160"},
        {"a wrong file count", [](Baum& b) { b.knoten[1].dateien = 1; },
         "node 1: dateien 1 is below its children's 2"},
    };
    for (const auto& f : faelle) {
        Baum b = fertiger_baum();
        ASSERT_EQ(b.namen.size(), 7u); // "/r" and five one-unit names
        f.schaden(b);
        EXPECT_EQ(baum_pruefen(b), f.erwartet) << f.was;
    }
}

#ifndef NDEBUG
// A debug build stops at the first broken tree, naming the place and the fault.
TEST(BaumPruefenDeathTest, ADebugBuildStopsAtABrokenTree) {
    Baum b = fertiger_baum();
    baum_pruefen_debug(b, "a sound change");
    b.knoten[1].dateien = 0;
    EXPECT_DEATH(baum_pruefen_debug(b, "the test"),
                 "tree invariant broken after the test: node 1: dateien 0 is below its children's 2");
}
#endif

} // namespace
