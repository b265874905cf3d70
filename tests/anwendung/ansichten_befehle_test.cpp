// The view commands through the dispatcher: the tree prelude, the decoded
// arguments reaching the views, and the defaults from the process arguments.
#include <gtest/gtest.h>

#include "attrappe.hpp"
#include "kern/abschluss.hpp"
#include "kern/ansichten_fixtur.hpp"
#include "kern/text.hpp"
#include "kern/typen.hpp"

namespace {

using json = nlohmann::json;

// root / Daten / a.txt (100 bytes), root / b.mp4 (300 bytes, cloud-only)
Baum kleiner_baum() {
    fixtur::Bau t;
    uint32_t daten = t.ordner(0, "Daten");
    t.datei(daten, "a.txt", 100, ART_DOKUMENT);
    t.datei(0, "b.mp4", 300, ART_VIDEO, 0, CLOUD);
    return std::move(t.fertig());
}

class AnsichtenBefehle : public AnwendungFixture {
  protected:
    void SetUp() override {
        Suchinfo info;
        info.ziel = "/";
        info.unterordner = true;
        info.modus = "normal";
        info.sekunden = 0.25;
        ASSERT_EQ(z.baum.einsetzen(kleiner_baum(), 1, nullptr, info), BaumSperre::Einsetzen::eingesetzt);
    }
    json wert(std::string_view name, std::string_view args) {
        Ausgang a = senden(name, args);
        EXPECT_TRUE(a.ok) << name << ": " << a.text;
        return a.ok ? json::parse(a.text) : json{};
    }
    std::string fehler(std::string_view name, std::string_view args) {
        Ausgang a = senden(name, args);
        EXPECT_FALSE(a.ok) << name;
        return a.text;
    }
};

TEST_F(AnsichtenBefehle, TreeViewsAnswerFromTheStoredTree) {
    auto u = wert("uebersicht", "{}");
    EXPECT_EQ(u["info"]["sekunden"], 0.25);
    EXPECT_EQ(u["ordner"], 1);
    EXPECT_EQ(u["cloud"], 1);
    EXPECT_EQ(u["groesse"], 100);

    auto k = wert("kinder", R"({"id":0,"sortierung":"name"})");
    ASSERT_EQ(k["zeilen"].size(), 2u);
    EXPECT_EQ(k["zeilen"][0]["name"], "Daten");
    EXPECT_EQ(wert("kinder", R"({"id":0,"sortierung":null})")["zeilen"].size(), 2u);

    auto e = wert("eintrag", R"({"id":2})");
    EXPECT_EQ(e["kette"], json::parse("[0,1]"));
    EXPECT_EQ(json::parse(senden("pfad", R"({"id":2})").text),
              PFADREGELN == Pfadregeln::windows ? "C:\\Daten\\a.txt" : "/Daten/a.txt");

    auto t = wert("kacheln", R"({"id":0,"breite":100,"hoehe":50})");
    // the folder over the whole canvas, its file inside; the cloud-only file
    // takes no area
    ASSERT_EQ(t["kacheln"].size(), 2u);
    EXPECT_EQ(t["kacheln"][0]["id"], 1);
    EXPECT_EQ(t["kacheln"][0]["w"], 100);
    EXPECT_EQ(t["kacheln"][1]["id"], 2);
    EXPECT_TRUE(wert("kacheln", R"({"id":0,"breite":1e300,"hoehe":50})")["kacheln"].empty());

    auto g = wert("groesste", R"({"art":"dokument","alt":false,"alle":false})");
    ASSERT_EQ(g["zeilen"].size(), 1u);
    EXPECT_EQ(g["zeilen"][0]["id"], 2);
    EXPECT_EQ(g["alle"]["anzahl"], 1);
}

TEST_F(AnsichtenBefehle, IdsPastTheEndAreGone) {
    for (const char* name : {"kinder", "eintrag", "pfad"})
        EXPECT_EQ(fehler(name, R"({"id":4})"), "weg") << name;
    EXPECT_EQ(fehler("kacheln", R"({"id":4,"breite":1,"hoehe":1})"), "weg");
}

TEST(AnsichtenVorgaben, FromTheArgumentsOfTheState) {
    AttrappenShell shell;
    Zustand z({"quarn", "--theme", "DARK", "--lang", "fr"});
    auto a = std::make_shared<Antworten>();
    ASSERT_TRUE(befehl_verteilen(z, shell, "vorgaben", "{}", std::make_unique<AttrappenAntworter>(a)));
    ASSERT_TRUE(a->warten());
    ASSERT_TRUE(a->liste[0].first);
    auto j = json::parse(a->liste[0].second);
    EXPECT_EQ(j["theme"], "dark");
    EXPECT_TRUE(j["lang"].is_null());
    EXPECT_TRUE(j["admin"].is_boolean());
}

} // namespace
