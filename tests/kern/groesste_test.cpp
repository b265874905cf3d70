#include <gtest/gtest.h>

#include "ansichten_fixtur.hpp"
#include "kern/groesste.hpp"

using fixtur::Bau;
using fixtur::filetime_ms;
using fixtur::lesen;

namespace {

const int64_t JETZT_MS = 1767225600000;              // 2026-01-01
const uint64_t JETZT = filetime_ms(JETZT_MS) + 4321; // not on a millisecond
const int64_t TAG = 86400000;

nlohmann::json antwort(const Baum& b, std::optional<std::string_view> art, bool alt, bool alle) {
    auto e = groesste_antwort(b, {art, alt, alle, JETZT});
    EXPECT_TRUE(e.ok());
    return lesen(e.wert());
}

std::vector<uint32_t> ids(const nlohmann::json& j) {
    std::vector<uint32_t> v;
    for (auto& z : j["zeilen"])
        v.push_back(z["id"]);
    return v;
}

struct Mischung : ::testing::Test {
    Bau t;
    uint32_t film, film2, bild, doku, geschuetzt, alt_doku, ohne_zeit, frisch;
    void SetUp() override {
        uint32_t ordner = t.ordner(0, "Daten");
        uint32_t win = t.ordner(0, "Windows");
        t[win].schutzgrund = SCHUTZ_WINDOWS;
        film = t.datei(ordner, "a.mp4", 900, ART_VIDEO, filetime_ms(JETZT_MS - 10 * TAG));
        film2 = t.datei(ordner, "b.mkv", 300, ART_VIDEO, filetime_ms(JETZT_MS - 800 * TAG));
        bild = t.datei(ordner, "c.jpg", 500, ART_BILD, filetime_ms(JETZT_MS - 3600000));
        doku = t.datei(0, "d.pdf", 500, ART_DOKUMENT, filetime_ms(JETZT_MS - 5 * TAG));
        geschuetzt = t.datei(win, "explorer.exe", 5000, ART_PROGRAMM, 0);
        t[geschuetzt].schutzgrund = SCHUTZ_WINDOWS; // inherited from its folder
        alt_doku = t.datei(ordner, "e.txt", 50, ART_DOKUMENT, filetime_ms(JETZT_MS - 731 * TAG));
        ohne_zeit = t.datei(ordner, "f.zip", 70, ART_ARCHIV, 0);
        frisch = t.datei(ordner, "g.zip", 80, ART_ARCHIV, filetime_ms(JETZT_MS - 729 * TAG));
        // never listed, whatever the call
        t.datei(ordner, "wolke.mp4", 7000, ART_VIDEO, 0, CLOUD);
        t.datei(ordner, "link.mp4", 7000, ART_VIDEO, 0, VERWEIS);
        t.datei(ordner, "zweiter.mp4", 7000, ART_VIDEO, 0, HARTLINK);
        uint32_t weg = t.datei(ordner, "weg.mp4", 7000, ART_VIDEO, 0);
        t.fertig();
        t.entfernen(weg);
    }
};

TEST_F(Mischung, KindFilterKeepsAllSums) {
    auto j = antwort(t.b, "video", false, false);
    EXPECT_EQ(ids(j), (std::vector<uint32_t>{film, film2}));
    EXPECT_EQ(j["summen"], nlohmann::json::parse(R"({"video":{"anzahl":2,"groesse":1200},
        "bild":{"anzahl":1,"groesse":500},"archiv":{"anzahl":2,"groesse":150},
        "dokument":{"anzahl":2,"groesse":550}})"));
    EXPECT_EQ(j["alle"], nlohmann::json::parse(R"({"anzahl":7,"groesse":2400})"));
    EXPECT_EQ(j["zeilen"][0]["ort"], fixtur::unter("Daten"));

    // "Video", an unknown word and none all list every kind; equal sizes
    // keep node order.
    for (std::optional<std::string_view> art :
         {std::optional<std::string_view>("Video"), std::optional<std::string_view>("xyz"),
          std::optional<std::string_view>()}) {
        auto a = antwort(t.b, art, false, false);
        EXPECT_EQ(ids(a), (std::vector<uint32_t>{film, bild, doku, film2, frisch, ohne_zeit, alt_doku}));
        EXPECT_EQ(a["alle"]["anzahl"], 7);
    }

    auto musik = antwort(t.b, "musik", false, false);
    EXPECT_TRUE(musik["zeilen"].empty());
    EXPECT_EQ(musik["summen"].size(), 4u);
}

TEST_F(Mischung, ProtectedFilesOnlyWhenAskedFor) {
    auto j = antwort(t.b, std::nullopt, false, true);
    ASSERT_EQ(ids(j).front(), geschuetzt);
    EXPECT_EQ(j["zeilen"][0]["schutz"], "windows");
    EXPECT_EQ(j["summen"]["programm"]["groesse"], 5000);
    EXPECT_EQ(j["alle"], nlohmann::json::parse(R"({"anzahl":8,"groesse":7400})"));
    EXPECT_FALSE(antwort(t.b, std::nullopt, false, false)["summen"].contains("programm"));
}

TEST_F(Mischung, OldFilesOnly) {
    // Two years are 730 days: 731 and 800 days are old, 729 and an hour are
    // not; a missing time is always old. Sums follow the filter.
    auto j = antwort(t.b, std::nullopt, true, false);
    EXPECT_EQ(ids(j), (std::vector<uint32_t>{film2, ohne_zeit, alt_doku}));
    EXPECT_EQ(j["summen"], nlohmann::json::parse(R"({"video":{"anzahl":1,"groesse":300},
        "archiv":{"anzahl":1,"groesse":70},"dokument":{"anzahl":1,"groesse":50}})"));
    EXPECT_EQ(j["alle"]["groesse"], 420);
}

// At the limits themselves: an entry is old only when its time lies below
// the limit, so one exactly two years (730 days) or exactly one day old is
// not, and one a single tick (100 ns) older is.
TEST(Altersgrenze, ExactlyAtTheLimitIsNotOld) {
    struct Fall {
        const char* was;
        uint64_t spanne;
        uint64_t zeit;
        bool alt;
    } faelle[] = {
        {"730 days", SPANNE_ZWEI_JAHRE, filetime_ms(JETZT_MS - 730 * TAG), false},
        {"730 days and a tick", SPANNE_ZWEI_JAHRE, filetime_ms(JETZT_MS - 730 * TAG) - 1, true},
        {"a day", SPANNE_EIN_TAG, filetime_ms(JETZT_MS - TAG), false},
        {"a day and a tick", SPANNE_EIN_TAG, filetime_ms(JETZT_MS - TAG) - 1, true},
    };
    for (const auto& f : faelle) {
        Bau t("/tmp");
        uint32_t id = t.datei(0, "f.txt", 10, ART_DOKUMENT, f.zeit);
        t.fertig();
        const std::vector<uint32_t> erwartet = f.alt ? std::vector<uint32_t>{id} : std::vector<uint32_t>{};
        if (f.spanne == SPANNE_ZWEI_JAHRE) {
            EXPECT_EQ(ids(antwort(t.b, std::nullopt, true, false)), erwartet) << f.was;
            EXPECT_EQ(ids(antwort(t.b, std::nullopt, false, false)), std::vector<uint32_t>{id}) << f.was;
        } else {
            EXPECT_EQ(alte_eintraege(t.b.knoten, JETZT), erwartet) << f.was;
        }
    }
}

TEST(Groesste, EmptyTreeAnswersEmptyListsAndZeroTotals) {
    Bau t;
    t.ordner(0, "leer");
    t.fertig();
    auto j = antwort(t.b, std::nullopt, false, false);
    EXPECT_EQ(j, nlohmann::json::parse(R"({"zeilen":[],"summen":{},"alle":{"anzahl":0,"groesse":0}})"));
}

// Many files of few sizes: the kept thousand are the largest, equal sizes
// ordered by id, with or without a selection.
TEST(Groesste, ThousandLargestTiesBySizeThenId) {
    for (std::size_t n : {1000u, 1001u, 4321u}) {
        Bau t;
        uint64_t x = 99;
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            t.datei(0, "f", (x >> 40) % 37, static_cast<uint8_t>(1 + (x >> 20) % 8));
        }
        t.fertig();
        std::vector<uint32_t> erwartet;
        for (uint32_t i = 1; i <= n; ++i)
            erwartet.push_back(i);
        const Knoten* k = t.b.knoten.data();
        std::stable_sort(erwartet.begin(), erwartet.end(),
                         [&](uint32_t a, uint32_t b) { return k[a].groesse > k[b].groesse; });
        erwartet.resize(std::min<std::size_t>(n, 1000));

        auto j = antwort(t.b, std::nullopt, false, false);
        EXPECT_EQ(ids(j), erwartet) << n;
        EXPECT_EQ(j["alle"]["anzahl"], n);
    }
}

TEST(Altersgrenze, CutToMillisecondsThenSpan) {
    const uint64_t F1970 = UINT64_C(116444736000000000);
    struct Fall {
        uint64_t jetzt, spanne, grenze;
    } faelle[] = {
        {F1970 + 12345678, 0, F1970 + 12340000}, // cut to a whole millisecond
        {F1970 + 12345678, 10000, F1970 + 12330000},
        {5, SPANNE_EIN_TAG, F1970 - SPANNE_EIN_TAG}, // a clock before 1970 is 1970
        {F1970, F1970 + 1, 0},                       // never below 0
        {JETZT, SPANNE_ZWEI_JAHRE, filetime_ms(JETZT_MS - 730 * TAG)},
    };
    for (auto& f : faelle)
        EXPECT_EQ(altersgrenze(f.jetzt, f.spanne), f.grenze) << f.jetzt;
}

TEST(AlteEintraege, DirectChildrenUnchangedForADay) {
    Bau t("/tmp");
    t.ordner(0, "link", VERWEIS); // old, but a link
    uint32_t woche = t.datei(0, "alt.log", 5, ART_SONST, filetime_ms(JETZT_MS - 7 * TAG));
    uint32_t ordner = t.ordner(0, "sitzung");
    t.datei(ordner, "neu", 1, ART_SONST, filetime_ms(JETZT_MS - 60000));
    uint32_t ohne = t.datei(0, "ohne_zeit", 1, ART_SONST, 0);
    uint32_t alt_ordner = t.ordner(0, "alt");
    t.datei(alt_ordner, "x", 9, ART_SONST, filetime_ms(JETZT_MS - 2 * TAG));
    t.fertig();
    // chain order: alt (9), alt.log (5), sitzung (1), ohne_zeit (1), link (0)
    EXPECT_EQ(alte_eintraege(t.b.knoten, JETZT), (std::vector<uint32_t>{alt_ordner, woche, ohne}));

    Bau leer("/tmp");
    leer.fertig();
    EXPECT_TRUE(alte_eintraege(leer.b.knoten, JETZT).empty());
}

} // namespace
