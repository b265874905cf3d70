// The duplicate finder over hand-built trees and files held in memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "ansichten_fixtur.hpp"
#include "kern/duplikate.hpp"
#include "kern/text.hpp"

using fixtur::Bau;

namespace {

// A file of the fake file system.
struct Fake {
    std::string inhalt;
    std::optional<std::pair<uint64_t, uint64_t>> identitaet;
    bool weg = false;     // deleted since the scan
    bool waechst = false; // grows after it was opened: the open passes, the bytes go on
};

// What one read asked for.
struct Lesung {
    std::string pfad;
    uint8_t stufe;
    uint64_t pos;
    std::size_t n;
};

// A file access over files in memory that keeps to the platform's contract
// (only a file of the recorded size opens) and records every open and read.
class FakeZugang final : public Dateizugang {
  public:
    std::map<std::u16string, Fake> dateien;
    const DuplikatLauf* lauf = nullptr;
    // Called at every open, with the stage it happens in.
    std::function<void(const std::string& pfad, uint8_t stufe)> beim_oeffnen;

    Ergebnis<Geoeffnet> zum_lesen_oeffnen(std::u16string_view pfad, uint64_t groesse) override {
        const std::string text = utf16_zu_text(pfad);
        const uint8_t stufe = lauf ? lauf->stufe.load() : 0;
        {
            std::lock_guard<std::mutex> g(m_);
            geoeffnet_.push_back(text);
        }
        if (beim_oeffnen) beim_oeffnen(text, stufe);
        auto it = dateien.find(std::u16string(pfad));
        if (it == dateien.end() || it->second.weg) return Ergebnis<Geoeffnet>::fehlschlag("fehlt");
        if (!it->second.waechst && it->second.inhalt.size() != groesse)
            return Ergebnis<Geoeffnet>::fehlschlag("Größe geändert");
        Geoeffnet g;
        g.datei = std::make_unique<Datei>(*this, text, it->second.inhalt, stufe);
        g.identitaet = it->second.identitaet;
        return g;
    }

    std::vector<std::string> geoeffnet() {
        std::lock_guard<std::mutex> g(m_);
        return geoeffnet_;
    }
    std::vector<Lesung> lesungen() {
        std::lock_guard<std::mutex> g(m_);
        return lesungen_;
    }

  private:
    class Datei final : public Lesedatei {
      public:
        Datei(FakeZugang& z, std::string pfad, const std::string& inhalt, uint8_t stufe)
            : z_(z), pfad_(std::move(pfad)), inhalt_(inhalt), stufe_(stufe) {}
        int64_t lesen(uint64_t pos, std::byte* ziel, std::size_t n) override {
            {
                std::lock_guard<std::mutex> g(z_.m_);
                z_.lesungen_.push_back({pfad_, stufe_, pos, n});
            }
            if (pos >= inhalt_.size()) return 0;
            std::size_t k = std::min<std::size_t>(n, inhalt_.size() - pos);
            std::memcpy(ziel, inhalt_.data() + pos, k);
            return static_cast<int64_t>(k);
        }

      private:
        FakeZugang& z_;
        std::string pfad_;
        const std::string& inhalt_;
        uint8_t stufe_;
    };

    std::mutex m_;
    std::vector<std::string> geoeffnet_;
    std::vector<Lesung> lesungen_;
};

// Bytes that differ from file to file and from place to place.
std::string muster(std::size_t n, uint32_t saat) {
    std::string s(n, '\0');
    uint32_t x = saat * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// A tree and its files, built together.
struct Welt {
    Bau t;
    FakeZugang zugang;
    uint32_t ordner = t.ordner(0, "d");

    // A file below the folder with this content; `flags` as the walk would set them.
    uint32_t datei(const std::string& name, const std::string& inhalt, uint64_t zeit = 0,
                   uint16_t flags = 0) {
        uint32_t id = t.datei(ordner, name, inhalt.size(), ART_SONST, zeit, flags);
        zugang.dateien[knoten_pfad(t.b, id)] = Fake{inhalt, std::nullopt};
        return id;
    }
    Fake& fake(uint32_t id) { return zugang.dateien[knoten_pfad(t.b, id)]; }
};

struct Fall {
    const char* name;
    std::function<void(Welt&)> bauen;
    uint64_t min = 1;
    // Expected groups: member names in order, groups in order.
    std::vector<std::vector<std::string>> gruppen;
    uint64_t verglichen = 0, nicht_lesbar = 0, cloud = 0;
    std::optional<uint64_t> gesamt_stufe2 = std::nullopt;
    const char* fehler = nullptr;
};

const std::string ZEHN = muster(10, 1);
const std::string FUENFZEHN = muster(15, 2);

// 200,000 bytes whose first and last 64 KiB are the same in every copy and
// whose middle depends on `mitte`.
std::string gleicher_rand(uint32_t mitte) {
    std::string s = muster(200000, 9);
    std::string m = muster(200000 - 2 * STICHPROBE, 100 + mitte);
    s.replace(STICHPROBE, m.size(), m);
    return s;
}

const Fall FAELLE[] = {
    {"min 0 counts as 1: empty files are never candidates",
     [](Welt& w) {
         w.datei("leer1", "");
         w.datei("leer2", "");
         w.datei("a", "x");
         w.datei("b", "x");
     },
     0,
     {{"a", "b"}},
     2},
    {"a size held by one file yields no candidate",
     [](Welt& w) {
         w.datei("a", ZEHN);
         w.datei("b", FUENFZEHN);
     },
     1,
     {},
     0},
    {"below the minimum: no candidate; at the minimum: a candidate",
     [](Welt& w) {
         w.datei("klein1", "abc");
         w.datei("klein2", "abc");
         w.datei("a", ZEHN);
         w.datei("b", ZEHN);
     },
     10,
     {{"a", "b"}},
     2},
    {"folders, removed entries, links, further hard links and protected entries are no candidates",
     [](Welt& w) {
         w.datei("a", ZEHN);
         w.datei("b", ZEHN);
         w.datei("link", ZEHN, 0, VERWEIS);
         w.datei("hart", ZEHN, 0, HARTLINK);
         uint32_t weg = w.datei("weg", ZEHN);
         w.t[weg].flags |= ENTFERNT;
         uint32_t sys = w.datei("geschuetzt", ZEHN);
         w.t[sys].schutzgrund = SCHUTZ_SYSTEM;
         uint32_t o = w.t.ordner(w.ordner, "ordner");
         w.t[o].groesse = ZEHN.size();
     },
     1,
     {{"a", "b"}},
     2},
    {"cloud files are counted whatever their size, links or protection, and never read",
     [](Welt& w) {
         w.datei("w1", ZEHN, 0, CLOUD);
         w.datei("w2", ZEHN, 0, CLOUD);
         w.datei("w3", "k", 0, CLOUD);
         w.datei("w4", ZEHN, 0, CLOUD | HARTLINK);
         uint32_t g = w.datei("w5", ZEHN, 0, CLOUD);
         w.t[g].schutzgrund = SCHUTZ_WINDOWS;
         uint32_t weg = w.datei("w6", ZEHN, 0, CLOUD);
         w.t[weg].flags |= ENTFERNT;
     },
     5,
     {},
     0,
     0,
     5},
    {"131,072 bytes: settled by stage 1 alone",
     [](Welt& w) {
         w.datei("a", muster(131072, 3));
         w.datei("b", muster(131072, 3));
     },
     1,
     {{"a", "b"}},
     2,
     0,
     0,
     0},
    {"131,073 bytes: read whole in stage 2",
     [](Welt& w) {
         w.datei("a", muster(131073, 3));
         w.datei("b", muster(131073, 3));
     },
     1,
     {{"a", "b"}},
     2,
     0,
     0,
     262146},
    {"131,073 bytes differing only in the one byte stage 1 skips",
     [](Welt& w) {
         std::string a = muster(131073, 3);
         std::string b = a;
         b[STICHPROBE] ^= 1;
         w.datei("a", a);
         w.datei("b", b);
     },
     1,
     {},
     2,
     0,
     0,
     262146},
    {"equal head and tail, different middle: no group and not unreadable",
     [](Welt& w) {
         w.datei("a", gleicher_rand(1));
         w.datei("b", gleicher_rand(2));
     },
     1,
     {},
     2},
    {"a stage-1 group splits in stage 2 and keeps the two equal copies",
     [](Welt& w) {
         w.datei("a", gleicher_rand(1));
         w.datei("b", gleicher_rand(2));
         w.datei("c", gleicher_rand(1));
     },
     1,
     {{"a", "c"}},
     3},
    {"the group with more wasted bytes first; within a group oldest first, then the shorter path",
     [](Welt& w) {
         w.datei("fuenfzehn1", FUENFZEHN, 50);
         w.datei("fuenfzehn22", FUENFZEHN, 50);
         w.datei("zehn-lang", ZEHN, 7);
         w.datei("zehn-neu", ZEHN, 9);
         w.datei("zehn", ZEHN, 7);
     },
     1,
     {{"zehn", "zehn-lang", "zehn-neu"}, {"fuenfzehn1", "fuenfzehn22"}},
     5},
    {"two paths to one file count once",
     [](Welt& w) {
         w.fake(w.datei("a", ZEHN)).identitaet = std::make_pair(1u, 77u);
         w.fake(w.datei("b", ZEHN)).identitaet = std::make_pair(1u, 77u);
     },
     1,
     {},
     2},
    {"two paths to one file and a third copy: a group of two",
     [](Welt& w) {
         w.fake(w.datei("a", ZEHN)).identitaet = std::make_pair(1u, 77u);
         w.fake(w.datei("b", ZEHN)).identitaet = std::make_pair(1u, 77u);
         w.fake(w.datei("c", ZEHN)).identitaet = std::make_pair(2u, 77u);
     },
     1,
     {{"a", "c"}},
     3},
    {"a file deleted since the scan is unreadable and leaves its group",
     [](Welt& w) {
         w.datei("a", ZEHN);
         w.fake(w.datei("b", ZEHN)).weg = true;
         w.datei("c", ZEHN);
         w.datei("d", FUENFZEHN);
         w.fake(w.datei("e", FUENFZEHN)).weg = true;
     },
     1,
     {{"a", "c"}},
     5,
     2},
    {"a small file that changed its size since the scan is no duplicate",
     [](Welt& w) {
         w.datei("a", ZEHN);
         uint32_t b = w.datei("b", ZEHN);
         w.fake(b).inhalt = ZEHN + "mehr";
     },
     1,
     {},
     2,
     1},
    {"a large file that grows while it is read is no duplicate",
     [](Welt& w) {
         const std::string s = muster(300000, 4);
         w.datei("a", s);
         uint32_t b = w.datei("b", s);
         w.datei("c", s);
         w.fake(b).inhalt = s + muster(3 * VOLL_PUFFER, 5);
         w.fake(b).waechst = true;
     },
     1,
     {{"a", "c"}},
     3,
     1,
     0,
     900000},
    {"no candidates at all: both stages run with nothing to do", [](Welt&) {}, 1, {}, 0, 0, 0, 0},
    {"cancel in stage 1",
     [](Welt& w) {
         w.datei("a", ZEHN);
         w.datei("b", ZEHN);
         w.zugang.beim_oeffnen = [&w](const std::string&, uint8_t stufe) {
             if (stufe == 1) const_cast<DuplikatLauf*>(w.zugang.lauf)->abbrechen.store(true);
         };
     },
     1,
     {},
     0,
     0,
     0,
     std::nullopt,
     "abgebrochen"},
    {"cancel in stage 2",
     [](Welt& w) {
         w.datei("a", muster(VOLL_PUFFER * 3, 6));
         w.datei("b", muster(VOLL_PUFFER * 3, 6));
         w.datei("c", ZEHN);
         w.datei("d", ZEHN);
         w.zugang.beim_oeffnen = [&w](const std::string&, uint8_t stufe) {
             if (stufe == 2) const_cast<DuplikatLauf*>(w.zugang.lauf)->abbrechen.store(true);
         };
     },
     1,
     {},
     0,
     0,
     0,
     std::nullopt,
     "abgebrochen"},
};

class Finder : public ::testing::TestWithParam<Fall> {};

std::vector<std::vector<std::string>> namen(const Baum& b, const std::vector<DuplikatGruppe>& gruppen) {
    std::vector<std::vector<std::string>> v;
    for (const DuplikatGruppe& g : gruppen) {
        v.emplace_back();
        for (uint32_t id : g.ids)
            v.back().push_back(knoten_name(b, id));
    }
    return v;
}

TEST_P(Finder, Case) {
    const Fall& f = GetParam();
    Welt w;
    f.bauen(w);
    w.t.fertig();
    DuplikatLauf lauf;
    w.zugang.lauf = &lauf;

    Kandidatenwahl wahl = duplikat_kandidaten(w.t.b, f.min);
    EXPECT_EQ(wahl.cloud, f.cloud);
    auto e = duplikate_finden(wahl.kandidaten, wahl.cloud, lauf, w.zugang);

    if (f.fehler) {
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.fehler(), f.fehler);
        return;
    }
    ASSERT_TRUE(e.ok()) << e.fehler();
    EXPECT_EQ(namen(w.t.b, e->gruppen), f.gruppen);
    EXPECT_EQ(e->verglichen, f.verglichen);
    EXPECT_EQ(e->nicht_lesbar, f.nicht_lesbar);
    EXPECT_EQ(e->cloud, f.cloud);
    EXPECT_EQ(lauf.stufe.load(), 2);
    if (f.gesamt_stufe2) EXPECT_EQ(lauf.gesamt.load(), *f.gesamt_stufe2);
    for (const DuplikatGruppe& g : e->gruppen)
        EXPECT_EQ(g.groesse, w.t[g.ids.front()].groesse);

    // Only candidates are opened; stage 1 reads at most its two samples
    // within the recorded size, stage 2 never more than one byte past it.
    std::map<std::string, uint64_t> kandidaten; // path -> recorded size
    for (const DuplikatKandidat& k : wahl.kandidaten)
        kandidaten[utf16_zu_text(k.pfad)] = k.groesse;
    for (const std::string& p : w.zugang.geoeffnet())
        EXPECT_TRUE(kandidaten.count(p)) << p << " is no candidate but was opened";
    std::map<std::string, uint64_t> stufe1;
    for (const Lesung& l : w.zugang.lesungen()) {
        const uint64_t groesse = kandidaten[l.pfad];
        if (l.stufe == 1) {
            stufe1[l.pfad] += l.n;
            EXPECT_LE(l.pos + l.n, groesse) << l.pfad;
        } else {
            EXPECT_LE(l.n, VOLL_PUFFER);
            EXPECT_LE(l.pos + l.n, groesse + 1) << l.pfad;
        }
    }
    for (auto& [p, n] : stufe1)
        EXPECT_LE(n, 2 * STICHPROBE) << p;
}

INSTANTIATE_TEST_SUITE_P(Tabelle, Finder, ::testing::ValuesIn(FAELLE), [](const auto& info) {
    std::string n;
    for (char c : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

// Stage 1 hashes exactly the bytes its table names, by recorded size: two
// files that agree there and nowhere else still share a stage-1 digest.
TEST(FinderStage1, HashesExactlyTheNamedRanges) {
    struct Grenze {
        std::size_t n;
        std::vector<std::size_t> ungelesen; // positions stage 1 must not see
    };
    const Grenze grenzen[] = {
        {1, {}}, {65536, {}}, {65537, {}}, {131072, {}}, {131073, {65536}}, {200000, {65536, 100000, 134463}},
    };
    for (const Grenze& g : grenzen) {
        Welt w;
        const std::string a = muster(g.n, 11);
        std::string b = a;
        for (std::size_t p : g.ungelesen)
            b[p] ^= 0x5A;
        DuplikatLauf lauf;
        DuplikatKandidat ka{u"/a", g.n, 0, 1}, kb{u"/b", g.n, 0, 2};
        w.zugang.dateien[u"/a"] = Fake{a, std::nullopt};
        w.zugang.dateien[u"/b"] = Fake{b, std::nullopt};
        Stichprobe sa = stichprobe_hashen(ka, lauf, w.zugang);
        Stichprobe sb = stichprobe_hashen(kb, lauf, w.zugang);
        ASSERT_EQ(sa.stand, Probenstand::ohne_kennung) << g.n;
        ASSERT_EQ(sb.stand, Probenstand::ohne_kennung) << g.n;
        EXPECT_EQ(sa.digest, sb.digest) << g.n;
        EXPECT_EQ(lauf.erledigt.load(), 2u);
        // Any change inside the hashed ranges changes the digest.
        std::string c = a;
        c[g.n - 1] ^= 1;
        w.zugang.dateien[u"/c"] = Fake{c, std::nullopt};
        DuplikatKandidat kc{u"/c", g.n, 0, 3};
        EXPECT_NE(stichprobe_hashen(kc, lauf, w.zugang).digest, sa.digest) << g.n;
    }
}

TEST(FinderStage1, CancelledBeforeTheFileSkipsItUncounted) {
    Welt w;
    w.zugang.dateien[u"/a"] = Fake{ZEHN, std::nullopt};
    DuplikatLauf lauf;
    lauf.abbrechen.store(true);
    Stichprobe s = stichprobe_hashen({u"/a", 10, 0, 1}, lauf, w.zugang);
    EXPECT_EQ(s.stand, Probenstand::nicht_gelesen);
    EXPECT_EQ(lauf.erledigt.load(), 0u);
    EXPECT_TRUE(w.zugang.geoeffnet().empty());
}

TEST(FinderWaste, SaturatesInsteadOfWrapping) {
    const uint64_t MAX = ~uint64_t{0};
    EXPECT_EQ(verschwendet(1, 100), 0u);
    EXPECT_EQ(verschwendet(3, 10), 20u);
    EXPECT_EQ(verschwendet(2, MAX), MAX);
    EXPECT_EQ(verschwendet(3, MAX / 2), MAX - 1);
    EXPECT_EQ(verschwendet(4, MAX / 2), MAX);
    EXPECT_EQ(satt_addieren(MAX - 1, 1), MAX);
    EXPECT_EQ(satt_addieren(MAX - 1, 2), MAX);

    // The group order compares the saturated products.
    std::vector<DuplikatGruppe> g = {{{1, 2}, 10}, {{3, 4, 5}, MAX / 2}, {{6, 7}, MAX}};
    gruppen_sortieren(g);
    EXPECT_EQ(g[0].ids.front(), 6u);
    EXPECT_EQ(g[1].ids.front(), 3u);
    EXPECT_EQ(g[2].ids.front(), 1u);
}

TEST(FinderGroups, OfEqualTimesTheShorterPathFirstElseAsTheyStand) {
    const std::vector<DuplikatKandidat> k = {
        {u"/lang/pfad/a", 5, 700, 1},      {u"/kurz/b", 5, 700, 2}, {u"/kurz/c", 5, 700, 3},
        {u"/sehr/lang/pfad/d", 5, 699, 4}, {u"/e", 5, 701, 5},
    };
    std::vector<std::size_t> m = {0, 1, 2, 3, 4};
    gruppe_sortieren(m, k);
    // Oldest first; of equal times the shorter path; of equal lengths the
    // order they had.
    EXPECT_EQ(m, (std::vector<std::size_t>{3, 1, 2, 0, 4}));
    std::vector<std::size_t> andersrum = {2, 1, 0};
    gruppe_sortieren(andersrum, k);
    EXPECT_EQ(andersrum, (std::vector<std::size_t>{2, 1, 0}));
}

TEST(FinderStage2, AFileThatEndsBeforeItsRecordedSizeGetsNoDigest) {
    // The fake opens a file of any size when it "grows"; here it holds one
    // byte less than recorded, exactly at the stage-2 boundary and past it.
    for (uint64_t groesse : {VOLLVERGLEICH_AB, VOLLVERGLEICH_AB + VOLL_PUFFER}) {
        SCOPED_TRACE(groesse);
        Welt w;
        Fake kurz{muster(static_cast<std::size_t>(groesse - 1), 5), std::nullopt};
        kurz.waechst = true; // the open passes whatever the size
        w.zugang.dateien[u"/kurz"] = kurz;
        Fake voll{muster(static_cast<std::size_t>(groesse), 5), std::nullopt};
        w.zugang.dateien[u"/voll"] = voll;
        DuplikatLauf lauf;
        EXPECT_FALSE(voll_hashen(0, {u"/kurz", groesse, 0, 1}, lauf, w.zugang).digest);
        EXPECT_TRUE(voll_hashen(1, {u"/voll", groesse, 0, 2}, lauf, w.zugang).digest);
    }
}

} // namespace
