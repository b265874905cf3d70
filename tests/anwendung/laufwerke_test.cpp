// The command `laufwerke` through the dispatcher: the drive list of this
// machine as the page receives it.
#include <gtest/gtest.h>

#include "attrappe.hpp"
#include "plattform/plattform.hpp"

namespace {

class AnwendungLaufwerke : public AnwendungFixture {};

TEST_F(AnwendungLaufwerke, AnswersTheDriveListAsAnArrayOfRecords) {
    Ausgang a = senden("laufwerke");
    ASSERT_TRUE(a.beantwortet);
    ASSERT_TRUE(a.ok) << a.text;
    auto liste = nlohmann::ordered_json::parse(a.text);
    ASSERT_TRUE(liste.is_array());
    int system = 0;
    for (auto& l : liste) {
        // Keys in the record's order.
        std::vector<std::string> schluessel;
        for (auto it = l.begin(); it != l.end(); ++it)
            schluessel.push_back(it.key());
        EXPECT_EQ(schluessel, (std::vector<std::string>{"buchstabe", "pfad", "name", "dateisystem", "art",
                                                        "gesamt", "frei", "system"}));
        EXPECT_TRUE(l["gesamt"].is_number_unsigned());
        EXPECT_TRUE(l["system"].is_boolean());
        if (l["system"].get<bool>()) ++system;
    }
    EXPECT_EQ(system, 1);
    // The same drives the platform lists.
    std::vector<std::string> pfade;
    for (auto& l : liste)
        pfade.push_back(l["pfad"]);
    std::vector<std::string> erwartet;
    for (auto& l : laufwerke_lesen())
        erwartet.push_back(l.pfad);
    EXPECT_EQ(pfade, erwartet);
}

} // namespace
