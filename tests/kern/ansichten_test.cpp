#include <gtest/gtest.h>

#include <cmath>

#include "ansichten_fixtur.hpp"
#include "kern/ansichten.hpp"
#include "plattform/plattform.hpp"

using fixtur::Bau;
using fixtur::lesen;

namespace {

struct Baumchen : ::testing::Test {
    Bau t;
    uint32_t daten, tief, datei, wolke, weg_ordner, weg_datei;
    void SetUp() override {
        daten = t.ordner(0, "Daten");
        tief = t.ordner(daten, "tief");
        datei = t.datei(tief, "a.txt", 100, ART_DOKUMENT);
        wolke = t.datei(daten, "wolke.mp4", 5000, ART_VIDEO, 0, CLOUD);
        t.ordner(0, "link", VERWEIS);
        weg_ordner = t.ordner(0, "alt");
        weg_datei = t.datei(weg_ordner, "b.txt", 10, ART_DOKUMENT, 0, CLOUD);
        t.b.gesperrt = 3;
        t.fertig();
        t.entfernen(weg_ordner);
    }
};

TEST_F(Baumchen, SummaryCountsWhatIsLeft) {
    Suchinfo info{"C:\\", true, "normal", 1.5, "kein_ntfs", 1000, 400};
    auto j = lesen(uebersicht_antwort(t.b, info));
    EXPECT_EQ(j["info"], nlohmann::json::parse(R"({"ziel":"C:\\","unterordner":true,"modus":"normal",
        "sekunden":1.5,"hinweis":"kein_ntfs","laufwerk_gesamt":1000,"laufwerk_frei":400})"));
    EXPECT_EQ(j["ordner"], 3) << "Daten, tief and the link; not the root nor the removed folder";
    EXPECT_EQ(j["cloud"], 1);
    EXPECT_EQ(j["gesperrt"], 3);
    EXPECT_EQ(j["groesse"], t.b.knoten[0].groesse);
    EXPECT_EQ(j["belegt"], t.b.knoten[0].belegt);
    EXPECT_EQ(j["dateien"], t.b.knoten[0].dateien);
    EXPECT_EQ(j["wurzel"]["name"], fixtur::wurzel());
    EXPECT_FALSE(j["wurzel"].contains("ort"));

    info.sekunden = std::nan("");
    EXPECT_TRUE(lesen(uebersicht_antwort(t.b, info))["info"]["sekunden"].is_null());
    info.sekunden = INFINITY;
    EXPECT_TRUE(lesen(uebersicht_antwort(t.b, info))["info"]["sekunden"].is_null());
}

TEST(Uebersicht, FolderWithoutAnything) {
    Bau t;
    t.fertig();
    auto j = lesen(uebersicht_antwort(t.b, {}));
    EXPECT_EQ(j["ordner"], 0);
    EXPECT_EQ(j["cloud"], 0);
    EXPECT_EQ(j["dateien"], 0);
    EXPECT_EQ(j["wurzel"]["kinder"], false);
}

TEST_F(Baumchen, EntryWithItsChainOfAncestors) {
    auto j = lesen(eintrag_antwort(t.b, datei).wert());
    EXPECT_EQ(j["kette"], nlohmann::json::parse("[0, 1, 2]"));
    EXPECT_EQ(j["namen"], (nlohmann::json{fixtur::wurzel(), "Daten", "tief"}));
    EXPECT_EQ(j["pfad"], fixtur::unter("Daten\\tief\\a.txt"));
    EXPECT_EQ(j["zeile"]["ort"], fixtur::unter("Daten\\tief"));

    auto w = lesen(eintrag_antwort(t.b, 0).wert());
    EXPECT_EQ(w["kette"], nlohmann::json::array());
    EXPECT_EQ(w["namen"], nlohmann::json::array());
    EXPECT_EQ(w["pfad"], fixtur::wurzel());
    EXPECT_FALSE(w["zeile"].contains("ort"));

    auto zwei = lesen(eintrag_antwort(t.b, tief).wert());
    EXPECT_EQ(zwei["kette"], nlohmann::json::parse("[0, 1]"));
}

TEST_F(Baumchen, RemovedEntriesAreGoneButKeepTheirPath) {
    const uint32_t hinter = static_cast<uint32_t>(t.b.knoten.size());
    for (uint32_t id : {weg_ordner, weg_datei, hinter}) {
        auto e = eintrag_antwort(t.b, id);
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.fehler(), "weg");
    }
    EXPECT_EQ(lesen(pfad_antwort(t.b, weg_datei).wert()), fixtur::unter("alt\\b.txt"));
    EXPECT_EQ(lesen(pfad_antwort(t.b, 0).wert()), fixtur::wurzel());
    auto e = pfad_antwort(t.b, hinter);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fehler(), "weg");
}

TEST(Vorgaben, ThemeAndLanguageFromTheCommandLine) {
    using A = std::vector<std::string>;
    struct Fall {
        A argumente;
        nlohmann::json theme, lang;
    } faelle[] = {
        {{"quarn", "--theme", "DARK", "--lang", "EN"}, "dark", "en"},
        {{"quarn", "--lang", "fr"}, nullptr, nullptr},
        {{"quarn", "--theme", "light", "--lang"}, "light", nullptr},
        {{"quarn", "--theme", "dark", "--theme", "light"}, "dark", nullptr},
        {{"quarn", "--theme=dark"}, nullptr, nullptr},
        {{"quarn", "--THEME", "dark", "--Lang", "de"}, nullptr, nullptr},
        {{"quarn", "--theme", "d\xC3\x84rk", "--lang", "De"}, nullptr, "de"}, // only ASCII is lower-cased
        {{"quarn", "--lang", "--theme", "dark"}, "dark", nullptr},
        {{"quarn"}, nullptr, nullptr},
    };
    for (auto& f : faelle) {
        auto j = lesen(vorgaben_antwort(f.argumente, false));
        EXPECT_EQ(j["theme"], f.theme) << f.argumente.size();
        EXPECT_EQ(j["lang"], f.lang) << f.argumente.size();
    }
    auto j = lesen(vorgaben_antwort({"quarn"}, true));
    EXPECT_EQ(j["admin"], true);
    EXPECT_EQ(j["plattform"], PFADREGELN == Pfadregeln::windows ? "windows" : "linux");
    EXPECT_EQ(j["trenner"], PFADREGELN == Pfadregeln::windows ? "\\" : "/");
    EXPECT_EQ(vorgabe_lesen({"x", "--theme", "Light"}, "--theme", "light", "dark"), "light");
}

TEST(Vorgaben, ProcessArgumentsAreReadFromTheSystem) {
    auto a = prozess_argumente();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a[0].find("test_kern"), std::string::npos) << a[0];
}

} // namespace
