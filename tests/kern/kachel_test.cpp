#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <map>

#include "ansichten_fixtur.hpp"
#include "kern/kachel.hpp"

using fixtur::Bau;
using fixtur::lesen;

namespace {

struct R {
    float x, y, w, h;
    bool operator==(const R&) const = default;
};
std::ostream& operator<<(std::ostream& o, const R& r) {
    return o << "{" << r.x << "," << r.y << "," << r.w << "," << r.h << "}";
}
R rechteck(const Kachel& k) {
    return {k.x, k.y, k.w, k.h};
}

std::vector<R> rechtecke(const std::vector<Kachel>& v) {
    std::vector<R> r;
    for (auto& k : v)
        r.push_back(rechteck(k));
    return r;
}

Baum dateien(std::initializer_list<uint64_t> groessen) {
    Bau t;
    for (uint64_t g : groessen)
        t.datei(0, "f", g);
    return std::move(t.fertig());
}

TEST(Kacheln, WorstRatioOfARow) {
    EXPECT_NEAR(schlechtestes_verhaeltnis(6000, 6000, 6000, 100), 1.0 / 0.6, 1e-12);
    EXPECT_NEAR(schlechtestes_verhaeltnis(10000, 6000, 4000, 100), 2.5, 1e-12);
    const double reihe[] = {6000, 4000};
    EXPECT_NEAR(schlechtestes_verhaeltnis(reihe, 100), 2.5, 1e-12);
    EXPECT_EQ(schlechtestes_verhaeltnis(0, 0, 0, 100), DBL_MAX);
    EXPECT_EQ(schlechtestes_verhaeltnis(std::span<const double>{}, 100), DBL_MAX);
}

TEST(Kacheln, SquarifiedRowsOfTheWorkedExamples) {
    struct Fall {
        Baum baum;
        std::vector<R> erwartet;
    } faelle[] = {
        {dateien({600, 400}), {{0, 0, 60, 100}, {60, 0, 40, 100}}},
        {dateien({500, 300, 200}), {{0, 0, 50, 100}, {50, 0, 50, 60}, {50, 60, 50, 40}}},
    };
    for (auto& f : faelle) {
        auto k = kacheln_legen(f.baum, 0, 100, 100);
        EXPECT_EQ(rechtecke(k), f.erwartet);
        for (auto& t : k) {
            EXPECT_EQ(t.tiefe, 1);
            EXPECT_FALSE(t.ordner || t.rest || t.kopf);
        }
    }
}

TEST(Kacheln, CanvasLimits) {
    Baum eine = dateien({10});
    struct Fall {
        double b, h;
        std::size_t anzahl;
    } faelle[] = {
        {3.9, 500, 0},
        {500, 3.9, 0},
        {4, 4, 1},
        {3.9999999999, 4, 1}, // the canvas is taken in single precision
        {-100, 100, 0},
        {std::nan(""), 100, 0},
        {100, std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 100, 0},
        {1e300, 100, 0}, // would overflow single precision
        {-1e300, 100, 0},
        {1e30, 1e30, 0}, // finite in single precision, but no canvas
        {KACHEL_MAX_SEITE, 100, 1},
        {KACHEL_MAX_SEITE * 2, 100, 0},
    };
    for (auto& f : faelle) {
        auto k = kacheln_legen(eine, 0, f.b, f.h);
        ASSERT_EQ(k.size(), f.anzahl) << f.b << " x " << f.h;
        auto j = lesen(kacheln_antwort(eine, 0, f.b, f.h).wert());
        EXPECT_EQ(j["kacheln"].size(), f.anzahl);
    }
    auto k = kacheln_legen(eine, 0, 4, 4);
    EXPECT_EQ(rechteck(k[0]), (R{0, 0, 4, 4}));
    EXPECT_EQ(k[0].tiefe, 1);
}

TEST(Kacheln, FolderTilesHeaderFrameAndMinimumSize) {
    struct Fall {
        double b, h;
        bool kopf;
        std::vector<R> innen; // the one file inside the one folder
    } faelle[] = {
        {200, 100, true, {{1, 17, 198, 82}}},
        {60, 100, false, {{1, 1, 58, 98}}}, // too narrow for a header
        {64, 40, false, {{1, 1, 62, 38}}},  // too low
        {7, 7, false, {{1, 1, 5, 5}}},      // 49 square pixels: entered
        {6, 7, false, {}},                  // 42 square pixels: a tile, left empty
        {3.5, 100, false, {}},              // no canvas (below 4 pixels)
    };
    for (auto& f : faelle) {
        Bau t;
        uint32_t o = t.ordner(0, "o");
        uint32_t d = t.datei(o, "d", 1000);
        t.fertig();
        auto k = kacheln_legen(t.b, 0, f.b, f.h);
        if (f.b < 4) {
            EXPECT_TRUE(k.empty());
            continue;
        }
        ASSERT_EQ(k.size(), 1 + f.innen.size()) << f.b << "x" << f.h;
        EXPECT_EQ(k[0].id, o);
        EXPECT_TRUE(k[0].ordner);
        EXPECT_EQ(k[0].kopf, f.kopf);
        EXPECT_EQ(rechteck(k[0]), (R{0, 0, float(f.b), float(f.h)}));
        if (!f.innen.empty()) {
            EXPECT_EQ(k[1].id, d);
            EXPECT_EQ(k[1].tiefe, 2);
            EXPECT_EQ(rechteck(k[1]), f.innen[0]);
        }
    }
}

TEST(Kacheln, SmallChildrenGoToOneRestTile) {
    Bau t;
    for (int i = 0; i < 10000; ++i)
        t.datei(0, "f", 100);
    t.fertig();
    auto gross = kacheln_legen(t.b, 0, 800, 600); // 48 square pixels each
    EXPECT_EQ(gross.size(), 10000u);
    EXPECT_TRUE(std::none_of(gross.begin(), gross.end(), [](auto& k) { return k.rest; }));

    auto klein = kacheln_legen(t.b, 0, 200, 100); // 2 square pixels each
    ASSERT_EQ(klein.size(), 1u);
    EXPECT_TRUE(klein[0].rest);
    EXPECT_EQ(klein[0].id, 0u);
    EXPECT_EQ(klein[0].art, 0);
    EXPECT_EQ(rechteck(klein[0]), (R{0, 0, 200, 100}));
    EXPECT_EQ(lesen(kacheln_antwort(t.b, 0, 200, 100).wert())["namen"], nlohmann::json::object());
}

// The rest tile beside normal tiles, at the minimum area itself: on a 10 by
// 10 canvas each byte of a 100-byte folder is one square pixel, so a child
// of exactly 12 keeps its own tile, while children below 12 share one rest
// tile that carries the folder's id, no kind, no name, and their summed area.
TEST(Kacheln, RestTileBesideNormalTilesAtTheMinimumArea) {
    struct Fall {
        const char* was;
        std::initializer_list<uint64_t> groessen;
        std::size_t eigene; // tiles of their own, in list order
        double rest;        // the rest tile's area, 0 for none
    } faelle[] = {
        {"exactly the minimum", {88, 12}, 2, 0},
        {"just below it, and a tiny one", {880, 119, 1}, 1, 12},
        {"two below it", {76, 11, 11, 1, 1}, 1, 24},
    };
    for (const auto& f : faelle) {
        Baum b = dateien(f.groessen);
        auto k = kacheln_legen(b, 0, 10, 10);
        ASSERT_EQ(k.size(), f.eigene + (f.rest > 0 ? 1 : 0)) << f.was;
        double flaeche = 0;
        for (std::size_t i = 0; i < k.size(); ++i) {
            flaeche += double(k[i].w) * k[i].h;
            const bool rest = i == f.eigene;
            EXPECT_EQ(k[i].rest, rest) << f.was << " tile " << i;
            if (rest) {
                EXPECT_EQ(k[i].id, 0u) << f.was;
                EXPECT_EQ(k[i].art, 0) << f.was;
                EXPECT_NEAR(double(k[i].w) * k[i].h, f.rest, 1e-3) << f.was;
            } else {
                EXPECT_EQ(k[i].id, i + 1) << f.was;
            }
        }
        EXPECT_NEAR(flaeche, 100, 1e-3) << f.was << ": the tiles fill the canvas";
        auto namen = lesen(kacheln_antwort(b, 0, 10, 10).wert())["namen"];
        EXPECT_FALSE(namen.contains("0")) << f.was << ": the rest tile has no name";
    }
}

TEST(Kacheln, EntriesWithoutEffectiveSizeGetNoTileAndNoArea) {
    Bau t;
    uint32_t a = t.datei(0, "a", 600);
    t.datei(0, "wolke", 5000, ART_VIDEO, 0, CLOUD);
    t.datei(0, "zweiter", 5000, ART_VIDEO, 0, HARTLINK);
    t.ordner(0, "link", VERWEIS);
    t[t.b.knoten.size() - 1].groesse = 5000;
    uint32_t b = t.datei(0, "b", 400);
    t.datei(0, "null", 0);
    t.fertig();
    auto k = kacheln_legen(t.b, 0, 100, 100);
    EXPECT_EQ(rechtecke(k), (std::vector<R>{{0, 0, 60, 100}, {60, 0, 40, 100}}));
    EXPECT_EQ(k[0].id, a);
    EXPECT_EQ(k[1].id, b);

    // A file, a link, an empty folder: no tiles, no error.
    for (uint32_t id : {a, static_cast<uint32_t>(4)})
        EXPECT_TRUE(kacheln_legen(t.b, id, 100, 100).empty());
}

TEST(Kacheln, GoneIdsComeBeforeTheCanvasCheck) {
    Bau t;
    uint32_t o = t.ordner(0, "o");
    uint32_t d = t.datei(o, "d", 10);
    t.fertig();
    t.entfernen(o);
    for (uint32_t id : {o, d, static_cast<uint32_t>(t.b.knoten.size())}) {
        auto e = kacheln_antwort(t.b, id, 1, 1);
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.fehler(), "weg");
    }
}

TEST(Kacheln, NamesOfLabelledTilesOnly) {
    struct Fall {
        double b, h;
        bool benannt;
    } faelle[] = {{50, 30, true}, {50, 27, false}, {45, 100, false}};
    for (auto& f : faelle) {
        Bau t;
        uint32_t d = t.datei(0, "bild \"1\".png", 10);
        t.fertig();
        auto namen = lesen(kacheln_antwort(t.b, 0, f.b, f.h).wert())["namen"];
        EXPECT_EQ(namen.contains(std::to_string(d)), f.benannt) << f.b << "x" << f.h;
        if (f.benannt) EXPECT_EQ(namen[std::to_string(d)], "bild \"1\".png");
    }
    // A folder with a header is named whatever its size; the laid-out folder
    // itself has no tile and no name.
    Bau t;
    uint32_t o = t.ordner(0, "ordner");
    t.datei(o, "d", 10);
    t.fertig();
    auto j = lesen(kacheln_antwort(t.b, 0, 64, 41).wert());
    EXPECT_EQ(j["kacheln"][0]["kopf"], true);
    EXPECT_EQ(j["namen"], nlohmann::json::parse(R"({"1":"ordner"})"));
}

// Where a tile sits in the tree: the folder whose area it shares.
uint32_t eltern_von(const Baum& b, const Kachel& k) {
    return k.rest ? k.id : b.knoten[k.id].eltern;
}

// The geometry of a whole layout: every tile on the canvas and inside its
// folder's tile, siblings apart, areas filling each folder in proportion.
TEST(Kacheln, GeometryOfAWholeTree) {
    const Baum b = fixtur::kachel_baum(6000);
    const double W = 1280, H = 820;
    auto k = kacheln_legen(b, 0, W, H);
    ASSERT_GT(k.size(), 500u);
    ASSERT_LT(k.size(), KACHELN_MAX);
    const float eps = 1e-2f;

    std::map<uint32_t, std::size_t> kachel_von;
    std::map<uint32_t, std::vector<std::size_t>> geschwister;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const Kachel& t = k[i];
        EXPECT_TRUE(t.w >= 0 && t.h >= 0);
        EXPECT_GE(t.x, -eps);
        EXPECT_GE(t.y, -eps);
        EXPECT_LE(t.x + t.w, W + eps);
        EXPECT_LE(t.y + t.h, H + eps);
        EXPECT_FALSE(t.ordner && t.rest);
        EXPECT_TRUE(!t.kopf || t.ordner);
        EXPECT_EQ(t.kopf, t.ordner && t.w >= 64 && t.h >= 41);
        if (i > 0) EXPECT_GE(t.tiefe, k[i - 1].tiefe) << "breadth first";
        if (!t.rest) kachel_von[t.id] = i;
        geschwister[eltern_von(b, t)].push_back(i);
    }

    for (auto& [ordner, glieder] : geschwister) {
        // the folder's inner area
        double ix = 0, iy = 0, iw = W, ih = H;
        if (ordner != 0) {
            ASSERT_TRUE(kachel_von.count(ordner));
            const Kachel& o = k[kachel_von[ordner]];
            EXPECT_LT(kachel_von[ordner], glieder.front()) << "a folder's tile comes first";
            double kopf = o.kopf ? 17 : 1;
            ix = o.x + 1, iy = o.y + kopf, iw = o.w - 2, ih = o.h - kopf - 1;
        }
        double flaeche = 0, je_byte = -1;
        for (std::size_t i : glieder) {
            const Kachel& t = k[i];
            EXPECT_GE(t.x, ix - eps);
            EXPECT_GE(t.y, iy - eps);
            EXPECT_LE(t.x + t.w, ix + iw + eps);
            EXPECT_LE(t.y + t.h, iy + ih + eps);
            flaeche += double(t.w) * t.h;
            if (t.rest) continue;
            // area in proportion to size: the same area per byte for siblings
            double q = double(t.w) * t.h / double(b.knoten[t.id].groesse);
            if (je_byte < 0)
                je_byte = q;
            else
                EXPECT_NEAR(q / je_byte, 1.0, 1e-4) << t.id;
        }
        EXPECT_NEAR(flaeche / (iw * ih), 1.0, 1e-4) << "folder " << ordner << " filled";
        for (std::size_t a = 0; a < glieder.size(); ++a)
            for (std::size_t c = a + 1; c < glieder.size(); ++c) {
                const Kachel &p = k[glieder[a]], &q = k[glieder[c]];
                double ux = std::min(p.x + p.w, q.x + q.w) - std::max(p.x, q.x);
                double uy = std::min(p.y + p.h, q.y + q.h) - std::max(p.y, q.y);
                EXPECT_FALSE(ux > eps && uy > eps) << p.id << " overlaps " << q.id;
            }
    }
}

TEST(Kacheln, BudgetCutsTheDeepestLevelsFirst) {
    Bau t;
    for (int o = 0; o < 60; ++o) {
        uint32_t ordner = t.ordner(0, "o" + std::to_string(o));
        for (int d = 0; d < 2000; ++d)
            t.datei(ordner, "d", 100 + (d * 7919) % 1000);
    }
    t.fertig();
    auto alle = kacheln_legen(t.b, 0, 1920, 1080, SIZE_MAX);
    ASSERT_GT(alle.size(), KACHELN_MAX);
    auto k = kacheln_legen(t.b, 0, 1920, 1080);
    ASSERT_EQ(k.size(), KACHELN_MAX);
    for (std::size_t i = 0; i < k.size(); ++i) {
        ASSERT_EQ(k[i].id, alle[i].id) << i;
        ASSERT_EQ(rechteck(k[i]), rechteck(alle[i])) << i;
    }
    EXPECT_EQ(lesen(kacheln_antwort(t.b, 0, 1920, 1080).wert())["kacheln"].size(), KACHELN_MAX);
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s)
        h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// The same tree gives the same answer, byte for byte, on every build.
TEST(Kacheln, AnswerIsTheSameOnEveryPlatform) {
    auto klein = kacheln_antwort(dateien({500, 300, 200}), 0, 100, 100);
    EXPECT_EQ(
        klein.wert(),
        "{\"kacheln\":["
        "{\"id\":1,\"x\":0,\"y\":0,\"w\":50,\"h\":100,\"tiefe\":1,\"art\":8,\"ordner\":false,\"rest\":false,"
        "\"kopf\":false},"
        "{\"id\":2,\"x\":50,\"y\":0,\"w\":50,\"h\":60,\"tiefe\":1,\"art\":8,\"ordner\":false,\"rest\":false,"
        "\"kopf\":false},"
        "{\"id\":3,\"x\":50,\"y\":60,\"w\":50,\"h\":40,\"tiefe\":1,\"art\":8,\"ordner\":false,\"rest\":false,"
        "\"kopf\":false}],"
        "\"namen\":{\"1\":\"f\",\"2\":\"f\",\"3\":\"f\"}}");

    const Baum b = fixtur::kachel_baum(20000);
    struct Fall {
        uint32_t id;
        double breite, hoehe;
        uint64_t hash;
        std::size_t laenge;
    } faelle[] = {
        {0, 1280, 820, 0xd8f8570098152dc8ULL, 179811},
        {0, 1919, 1077, 0x1867b18639b06c03ULL, 198281},
        {0, 333.5, 271.25, 0x5aa2b73c12a3a6a7ULL, 110685},
    };
    // These hashes only pin the bytes across builds and platforms; what the
    // rest tiles among the normal ones must be is said by
    // RestTileBesideNormalTilesAtTheMinimumArea.
    for (auto& f : faelle) {
        auto a = kacheln_antwort(b, f.id, f.breite, f.hoehe);
        ASSERT_TRUE(a.ok());
        EXPECT_EQ(a.wert().size(), f.laenge);
        EXPECT_EQ(fnv1a(a.wert()), f.hash);
    }
}

} // namespace
