// The dispatcher: names, argument kinds and their refusals, the tree prelude.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "anwendung/argumente.hpp"
#include "anwendung/verteiler.hpp"
#include "attrappe.hpp"

namespace {

// The expected table contents, kept by hand and apart from befehlstabelle(), so that a row added,
// dropped or renamed there fails the comparison. A new command needs its name here, a higher count
// in the first test and, if it has required arguments, an entry in gueltig(). A std::set is
// sorted, so the loops below visit the names alphabetically and not in the order written.
const std::set<std::string> ALLE = {"laufwerke",
                                    "suchen",
                                    "abbrechen",
                                    "uebersicht",
                                    "kinder",
                                    "eintrag",
                                    "pfad",
                                    "kacheln",
                                    "groesste",
                                    "duplikate_starten",
                                    "duplikate_abbrechen",
                                    "duplikate",
                                    "loeschen_pruefen",
                                    "loeschen",
                                    "zeigen",
                                    "oeffnen",
                                    "aufraeumorte",
                                    "papierkorb_leeren",
                                    "temp_leeren",
                                    "ordner_oeffnen",
                                    "windows_oeffnen",
                                    "vorgaben"};

// Commands that fail with "kein_baum" while no tree is stored and with "baum" once its lock is
// poisoned. "duplikate" belongs to the group, but the loops that check these two codes skip it,
// because without a stored result it answers null first.
const std::set<std::string> BAUMBEFEHLE = {
    "uebersicht",        "kinder",    "eintrag",          "pfad",     "kacheln", "groesste",
    "duplikate_starten", "duplikate", "loeschen_pruefen", "loeschen", "zeigen",  "oeffnen"};

// Arguments every command accepts.
std::string gueltig(const std::string& name) {
    // The values are as harmless as decoding allows: node 0, empty id lists, a search target that
    // is not expected to exist. A command with a required key must have an entry here, otherwise
    // the "{}" fallback makes the dispatcher refuse it and the tests never reach its body.
    static const std::map<std::string, std::string> args = {
        {"suchen", R"({"ziel":"/gibt/es/nicht/quarn","unterordner":true,"schnell":false})"},
        {"kinder", R"({"id":0})"},
        {"eintrag", R"({"id":0})"},
        {"pfad", R"({"id":0})"},
        {"kacheln", R"({"id":0,"breite":10,"hoehe":10})"},
        {"groesste", R"({"alt":false,"alle":false})"},
        {"duplikate_starten", R"({"min":0})"},
        {"loeschen_pruefen", R"({"ids":[]})"},
        {"loeschen", R"({"ids":[],"duplikate":false})"},
        {"zeigen", R"({"id":0})"},
        {"oeffnen", R"({"id":0})"},
        {"ordner_oeffnen", R"({"welcher":"temp"})"},
        {"windows_oeffnen", R"({"ziel":"speicher"})"},
    };
    auto it = args.find(name);
    // Both branches become a std::string, so the caller owns its copy and holds nothing that
    // points into the static map.
    return it == args.end() ? "{}" : it->second;
}

// Tells a decoding refusal from the other failures. Key and command are searched with their
// quotation marks, so for "id" and "pfad" the text must contain both words as quoted tokens. A
// bare code such as "kein_baum" has no quotes and can't pass, and an "id" inside a longer word
// doesn't count.
bool ist_ablehnung(const Ausgang& a, const std::string& schluessel, const std::string& befehl) {
    return a.beantwortet && !a.ok && a.text.find('"' + schluessel + '"') != std::string::npos &&
           a.text.find('"' + befehl + '"') != std::string::npos;
}

// Commands that act on this machine's desktop or temp folder when their body
// runs (empty every trash, open a folder or a settings page, measure or clear
// the temp folder): the dispatcher tests check their rows but never run them;
// their own tests run them against a temporary home.
const std::set<std::string> AM_DESKTOP = {"papierkorb_leeren", "ordner_oeffnen", "windows_oeffnen",
                                          "aufraeumorte", "temp_leeren"};

// Adds nothing to the shared fixture but a suite name of its own. The state z, the fake shell and
// senden() come from the base and are set up afresh for each test, so a poisoned tree or a held
// pool doesn't leak into the next one.
class AnwendungVerteiler : public AnwendungFixture {};

// Checks the table in both directions: each expected name must be known and answered, and near
// misses must be left alone. The arguments are valid throughout, so a missing answer can't be
// blamed on decoding.
TEST_F(AnwendungVerteiler, KnowsExactlyTheTwentyTwoNames) {
    std::set<std::string> tabelle;
    for (const Befehl& b : befehlstabelle())
        tabelle.insert(std::string(b.name));
    EXPECT_EQ(tabelle, ALLE);
    // The set comparison alone would miss a name entered twice, because the set merges duplicates.
    // The row count catches it.
    EXPECT_EQ(befehlstabelle().size(), 22u);

    for (const std::string& name : ALLE) {
        if (AM_DESKTOP.count(name)) {
            // The lookup proves that the row exists without running the body.
            EXPECT_NE(befehl_finden(name), nullptr) << name;
            continue;
        }
        Ausgang a = senden(name, gueltig(name));
        EXPECT_TRUE(a.bekannt) << name;
        EXPECT_TRUE(a.beantwortet) << name;
    }
    // Each string probes one way of matching too loosely: the empty name, other case, one letter
    // too many or too few, blanks at either end, a hyphen for the underscore, and a bare prefix.
    // Only an exact match of the whole name may count.
    for (const char* fremd : {"", "Uebersicht", "UEBERSICHT", "pfadx", "pfa", "suchen ", " suchen",
                              "laufwerk", "duplikate_", "loeschen-pruefen", "z", "befehl_suchen"}) {
        Ausgang a = senden(fremd);
        EXPECT_FALSE(a.bekannt) << '"' << fremd << '"';
        EXPECT_FALSE(a.beantwortet) << '"' << fremd << "\": the shell answers an unknown name itself";
    }
}

// Every body is built: each command that needs no tree is passed over here,
// and every other one is a tree command that answers "kein_baum" after its
// arguments have decoded.
TEST_F(AnwendungVerteiler, EveryBodyIsBuiltAndATreeCommandAnswersKeinBaumAfterDecoding) {
    for (const std::string& name : ALLE) {
        // these answer without a tree
        if (name == "suchen" || name == "abbrechen" || name == "vorgaben" || name == "laufwerke") continue;
        // null while no duplicate result is stored, whatever the tree
        if (name == "duplikate" || name == "duplikate_abbrechen") continue;
        if (AM_DESKTOP.count(name)) continue;
        Ausgang a = senden(name, gueltig(name));
        ASSERT_TRUE(a.beantwortet) << name;
        EXPECT_FALSE(a.ok) << name;
        EXPECT_TRUE(BAUMBEFEHLE.count(name)) << name << ": needs a tree, yet is not a tree command";
        EXPECT_EQ(a.text, "kein_baum") << name;
    }
    Ausgang ab = senden("abbrechen");
    EXPECT_TRUE(ab.ok);
    EXPECT_EQ(ab.text, "null");
}

// The commands that wait on the system (a shell operation, every mounted file
// system) or work for long answer from the blocking pool; `suchen` answers
// from its scan's own thread once the target is checked; all others answer
// within the dispatcher's call.
TEST_F(AnwendungVerteiler, CommandsThatWaitOnTheSystemAnswerOnlyFromTheBlockingPool) {
    // The shell operations and the delete check, which asks the file system
    // about every entry, run from the pool as well, and so does the answer of
    // the duplicates, which runs to megabytes for a large tree.
    const std::set<std::string> AUFGABEN = {"laufwerke",        "loeschen",          "zeigen",
                                            "aufraeumorte",     "papierkorb_leeren", "temp_leeren",
                                            "oeffnen",          "ordner_oeffnen",    "windows_oeffnen",
                                            "loeschen_pruefen", "duplikate"};
    const std::set<std::string> EIGENER_FADEN = {"suchen"};
    shell.pool_haelt = true;
    std::map<std::string, std::shared_ptr<Antworten>> gehalten;
    for (const std::string& name : ALLE) {
        if (AM_DESKTOP.count(name)) {
            EXPECT_EQ(befehl_finden(name)->ablauf, Ablauf::aufgabe) << name;
            continue;
        }
        auto a = std::make_shared<Antworten>();
        ASSERT_TRUE(befehl_verteilen(z, shell, name, gueltig(name), std::make_unique<AttrappenAntworter>(a)));
        if (AUFGABEN.count(name)) {
            EXPECT_EQ(a->anzahl(), 0u) << name << " answered on the main thread";
            gehalten[name] = a;
        } else if (EIGENER_FADEN.count(name)) {
            EXPECT_EQ(befehl_finden(name)->ablauf, Ablauf::haupt) << name;
            EXPECT_TRUE(a->warten()) << name << " waited for the held pool";
        } else {
            EXPECT_EQ(a->anzahl(), 1u) << name << " did not answer within the call";
        }
    }
    EXPECT_EQ(gehalten.size(), AUFGABEN.size() - AM_DESKTOP.size());
    shell.freigeben();
    for (auto& [name, a] : gehalten) {
        EXPECT_TRUE(a->warten()) << name;
        EXPECT_EQ(a->anzahl(), 1u) << name;
    }
    std::lock_guard<std::mutex> g(gehalten["laufwerke"]->m);
    EXPECT_TRUE(gehalten["laufwerke"]->liste[0].first) << gehalten["laufwerke"]->liste[0].second;
}

// One refused call: the command, its raw argument text, and the key the refusal must name. The
// rows sit on the edges of each kind. For u32, 4294967296 is 2^32, one above the largest value,
// and -4294967296 would turn into 0 if it were cut to 32 bits. 1.0 and 1e2 are whole numbers but
// are refused for their notation. "ID" shows that keys are case-sensitive.
struct Schlecht {
    const char* befehl;
    const char* args;
    const char* schluessel;
};

// One row per refused value, grouped by the argument's kind.
const Schlecht SCHLECHT[] = {
    // u32
    {"pfad", R"({})", "id"},
    {"pfad", R"({"id":-1})", "id"},
    {"pfad", R"({"id":1.5})", "id"},
    {"pfad", R"({"id":1.0})", "id"},
    {"pfad", R"({"id":1e2})", "id"},
    {"pfad", R"({"id":4294967296})", "id"},
    {"pfad", R"({"id":"5"})", "id"},
    {"pfad", R"({"id":true})", "id"},
    {"pfad", R"({"id":null})", "id"},
    {"pfad", R"({"id":[1]})", "id"},
    {"pfad", R"({"id":{}})", "id"},
    {"pfad", R"({"ID":1})", "id"},
    {"eintrag", R"({"id":-4294967296})", "id"},
    {"pfad", R"({"id":-0.0})", "id"}, // zero, but written as a fraction
    // u64
    {"duplikate_starten", R"({})", "min"},
    {"duplikate_starten", R"({"min":-1})", "min"},
    {"duplikate_starten", R"({"min":0.5})", "min"},
    {"duplikate_starten", R"({"min":18446744073709551616})", "min"},
    {"duplikate_starten", R"({"min":"1"})", "min"},
    {"duplikate_starten", R"({"min":null})", "min"},
    // f32
    {"kacheln", R"({"id":0,"hoehe":1})", "breite"},
    {"kacheln", R"({"id":0,"breite":"1","hoehe":1})", "breite"},
    {"kacheln", R"({"id":0,"breite":true,"hoehe":1})", "breite"},
    {"kacheln", R"({"id":0,"breite":null,"hoehe":1})", "breite"},
    {"kacheln", R"({"id":0,"breite":1,"hoehe":[1]})", "hoehe"},
    // bool
    {"suchen", R"({"ziel":"/","schnell":false})", "unterordner"},
    {"suchen", R"({"ziel":"/","unterordner":1,"schnell":false})", "unterordner"},
    {"suchen", R"({"ziel":"/","unterordner":"true","schnell":false})", "unterordner"},
    {"suchen", R"({"ziel":"/","unterordner":true,"schnell":null})", "schnell"},
    {"groesste", R"({"alt":0,"alle":false})", "alt"},
    {"loeschen", R"({"ids":[]})", "duplikate"},
    // text
    {"suchen", R"({"unterordner":true,"schnell":false})", "ziel"},
    {"suchen", R"({"ziel":5,"unterordner":true,"schnell":false})", "ziel"},
    {"suchen", R"({"ziel":null,"unterordner":true,"schnell":false})", "ziel"},
    {"ordner_oeffnen", R"({"welcher":["temp"]})", "welcher"},
    {"windows_oeffnen", R"({})", "ziel"},
    // optional text
    {"kinder", R"({"id":0,"sortierung":5})", "sortierung"},
    {"kinder", R"({"id":0,"sortierung":false})", "sortierung"},
    {"groesste", R"({"art":[],"alt":false,"alle":false})", "art"},
    // list of u32
    {"loeschen_pruefen", R"({})", "ids"},
    {"loeschen_pruefen", R"({"ids":null})", "ids"},
    {"loeschen_pruefen", R"({"ids":5})", "ids"},
    {"loeschen_pruefen", R"({"ids":"1,2"})", "ids"},
    {"loeschen_pruefen", R"({"ids":{"0":1}})", "ids"},
    {"loeschen_pruefen", R"({"ids":[1,-1]})", "ids"},
    {"loeschen_pruefen", R"({"ids":[1.5]})", "ids"},
    {"loeschen_pruefen", R"({"ids":[4294967296]})", "ids"},
    {"loeschen_pruefen", R"({"ids":[[1]]})", "ids"},
    {"loeschen", R"({"ids":["a"],"duplikate":false})", "ids"},
    {"loeschen", R"({"ids":[-3],"duplikate":false})", "ids"},
    // not an object at all
    {"zeigen", R"([0])", "id"},
    {"oeffnen", R"(kaputt)", "id"},
};

// The fixture has no tree, which makes the order visible: decoding comes first, then the tree
// prelude, then the body. If the prelude ran first, the rows for tree commands would answer
// "kein_baum" and name no key.
TEST_F(AnwendungVerteiler, RefusalNamesKeyAndCommandBeforeAnyBody) {
    for (const Schlecht& s : SCHLECHT) {
        Ausgang a = senden(s.befehl, s.args);
        EXPECT_TRUE(a.bekannt);
        EXPECT_TRUE(ist_ablehnung(a, s.schluessel, s.befehl))
            << s.befehl << " " << s.args << " -> " << (a.ok ? "ok " : "error ") << a.text;
        // The tree prelude would have answered "kein_baum": no body ran.
        EXPECT_NE(a.text, "kein_baum") << s.befehl << " " << s.args;
    }
    // A refused `suchen` starts no scan.
    EXPECT_EQ(z.suchlauf_nr.load(), 0u);
    // The state is shared by all rows of the loop, so one check after it covers each refused
    // "suchen" row: no scan number was drawn and no thread was started.
    EXPECT_EQ(z.faeden.anzahl(), 0);
}

// The whole text of a refusal, in the one language of the shell's refusals.
TEST(AnwendungArgumente, RefusalTexts) {
    static const Argument id[] = {{"id", Argart::u32}};
    static const Argument ids[] = {{"ids", Argart::u32_liste}};
    const std::tuple<std::span<const Argument>, const char*, const char*> faelle[] = {
        {id, R"({})", R"(invalid argument "id" for command "pfad": the required key is missing)"},
        {id, R"({"id":-1})",
         R"(invalid argument "id" for command "pfad": expected an integer from 0 to 4294967295, got the integer -1)"},
        {id, R"([0])", R"(invalid argument "id" for command "pfad": the arguments are not a JSON object)"},
        // Where the text broke, so the page's developer finds it.
        {id, R"({"id":)",
         R"(invalid argument "id" for command "pfad": the arguments are not JSON (a syntax error at byte 7))"},
        {ids, R"({"ids":[1,"a"]})",
         R"(invalid argument "ids" for command "pfad": element 1: expected an integer from 0 to 4294967295, got the string "a")"},
        // Valid JSON the reader still refuses (it threw past the old catch).
        {id, R"({"id":4E94967295})",
         R"(invalid argument "id" for command "pfad": the arguments hold a number out of range)"},
    };
    for (const auto& [art, json, text] : faelle) {
        auto r = argumente_lesen("pfad", art, json);
        ASSERT_FALSE(r.ok()) << json;
        EXPECT_EQ(r.fehler(), text) << json;
    }
}

TEST_F(AnwendungVerteiler, FirstUndecodableArgumentInTableOrder) {
    // `id` comes before `breite`, `breite` before `hoehe`.
    EXPECT_TRUE(ist_ablehnung(senden("kacheln", R"({"breite":"x","hoehe":"y"})"), "id", "kacheln"));
    // Two arguments are bad, yet the refusal may name only the first. Decoding stops there, so a
    // caller that fixes "breite" learns of "hoehe" on its next try, as the last call of this test
    // shows.
    Ausgang a = senden("kacheln", R"({"id":1,"breite":"x","hoehe":"y"})");
    EXPECT_TRUE(ist_ablehnung(a, "breite", "kacheln")) << a.text;
    EXPECT_EQ(a.text.find("hoehe"), std::string::npos) << a.text;
    EXPECT_TRUE(ist_ablehnung(senden("kacheln", R"({"id":1,"breite":2,"hoehe":"y"})"), "hoehe", "kacheln"));
}

// Here "kein_baum" is the sign of success: all the commands listed need a tree, and none is
// stored, so this code can only come after the arguments were accepted. The rows cover the largest
// value of each integer kind, unknown extra keys, which are ignored, an optional text that is
// absent, null or set, and a float written as an integer.
TEST_F(AnwendungVerteiler, AcceptedForms) {
    const std::pair<const char*, const char*> gut[] = {
        {"kinder", R"({"id":0})"},
        {"kinder", R"({"id":0,"sortierung":null})"},
        {"kinder", R"({"id":0,"sortierung":"name"})"},
        {"kinder", R"({"id":4294967295,"andere":[1,2,{"x":null}]})"},
        {"loeschen_pruefen", R"({"ids":[]})"},
        {"loeschen_pruefen", R"({"ids":[0,4294967295]})"},
        {"kacheln", R"({"id":0,"breite":640,"hoehe":480})"},
        {"kacheln", R"({"id":0,"breite":640.5,"hoehe":1e40})"},
        {"groesste", R"({"art":null,"alt":true,"alle":false})"},
        {"groesste", R"({"art":"video","alt":false,"alle":true})"},
        {"duplikate_starten", R"({"min":18446744073709551615})"},
        {"loeschen", R"({"ids":[],"duplikate":true})"},
        // -0 is a JSON integer, and its value is 0: inside every integer range
        {"kinder", R"({"id":-0})"},
        {"loeschen_pruefen", R"({"ids":[-0,1]})"},
        {"duplikate_starten", R"({"min":-0})"},
    };
    for (auto [befehl, args] : gut) {
        Ausgang a = senden(befehl, args);
        EXPECT_TRUE(a.beantwortet);
        EXPECT_EQ(a.text, "kein_baum") << befehl << " " << args;
    }
}

// Reads each kind back through its accessor, which the dispatcher tests can't do, as they see only
// the answer. The table and the JSON needn't agree on order: "art" and "ids" are found by key.
TEST(AnwendungArgumente, DecodedValues) {
    static const Argument art[] = {{"id", Argart::u32},        {"min", Argart::u64},
                                   {"breite", Argart::f32},    {"an", Argart::wahrheit},
                                   {"ziel", Argart::text},     {"sortierung", Argart::text_optional},
                                   {"ids", Argart::u32_liste}, {"art", Argart::text_optional}};
    auto r = argumente_lesen("probe", art,
                             R"({"id":4294967295,"min":18446744073709551615,"breite":2.5,"an":true,
                                 "ziel":"C:\\Ordner ü","sortierung":null,"ids":[0,7,4294967295],"art":"bild"})");
    ASSERT_TRUE(r.ok()) << r.fehler();
    const Argumente& a = r.wert();
    EXPECT_EQ(a.u32("id"), 4294967295u);
    EXPECT_EQ(a.u64("min"), 18446744073709551615ull);
    // 2.5 has an exact binary form, so comparing floats with == is sound here.
    EXPECT_EQ(a.f32("breite"), 2.5f);
    EXPECT_TRUE(a.wahrheit("an"));
    // The JSON text holds an escaped backslash, which decodes to one, and the umlaut arrives as
    // its two UTF-8 bytes.
    EXPECT_EQ(a.text("ziel"), "C:\\Ordner \xc3\xbc");
    // An explicit null counts as absent for an optional text, whereas a required text refuses it.
    EXPECT_FALSE(a.text_optional("sortierung").has_value());
    EXPECT_EQ(a.u32_liste("ids"), (std::vector<uint32_t>{0, 7, 4294967295u}));
    EXPECT_EQ(a.text_optional("art"), std::optional<std::string>("bild"));

    // A number beyond single precision becomes infinity, not undefined
    // behaviour; the treemap refuses it itself.
    static const Argument f[] = {{"breite", Argart::f32}};
    // The largest float is about 3.4e38, so 1e300 can't be represented, yet decoding still reports
    // success.
    auto gross = argumente_lesen("kacheln", f, R"({"breite":1e300})");
    ASSERT_TRUE(gross.ok());
    EXPECT_TRUE(std::isinf(gross.wert().f32("breite")));
    // -0 is the integer 0 for every integer kind.
    auto null =
        argumente_lesen("probe", art, R"({"id":-0,"min":-0,"breite":-0,"an":false,"ziel":"","ids":[-0]})");
    // This input also leaves out both optional texts, "sortierung" and "art", and must still
    // decode.
    ASSERT_TRUE(null.ok()) << null.fehler();
    EXPECT_EQ(null.wert().u32("id"), 0u);
    EXPECT_EQ(null.wert().u64("min"), 0u);
    EXPECT_EQ(null.wert().u32_liste("ids"), (std::vector<uint32_t>{0}));
    auto ganz = argumente_lesen("kacheln", f, R"({"breite":-3})");
    ASSERT_TRUE(ganz.ok());
    // A negative size passes, because the decoder checks the kind of a float argument and not
    // whether its value makes sense for the command.
    EXPECT_EQ(ganz.wert().f32("breite"), -3.0f);
}

// Poisons the lock the way a failing command would and then sends valid arguments, so that neither
// a refusal nor "kein_baum" can hide the code under test.
TEST_F(AnwendungVerteiler, TreeCommandsAnswerBaumWhenPoisoned) {
    ASSERT_EQ(z.baum.einsetzen(baum_neu("/x", false), 1, nullptr), BaumSperre::Einsetzen::eingesetzt);
    try {
        // The writer must be declared inside the try block. It is then destroyed while the
        // exception unwinds the stack, and that is what marks the tree as poisoned.
        auto w = z.baum.schreiben();
        ASSERT_TRUE(w.ok());
        throw std::runtime_error("failure while writing");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(z.baum.vergiftet());
    for (const std::string& name : BAUMBEFEHLE) {
        // Without a stored result it answers null before it looks at the tree.
        if (name == "duplikate") continue;
        Ausgang a = senden(name, gueltig(name));
        EXPECT_EQ(a.text, "baum") << name;
    }
}

} // namespace
