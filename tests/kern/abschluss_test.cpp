#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "kern/abschluss.hpp"

namespace {

uint32_t neu(Baum& b, uint32_t eltern, uint16_t flags, uint64_t groesse = 0, uint64_t zeit = 0,
             std::u16string_view name = u"n") {
    Knoten k;
    k.eltern = eltern;
    k.flags = flags;
    k.groesse = groesse;
    k.belegt = groesse;
    k.zeit = zeit;
    k.dateien = (flags & ORDNER) ? 0 : 1;
    auto [s, l] = name_anfuegen(b, name);
    k.name_start = s;
    k.name_laenge = l;
    b.knoten.push_back(k);
    return static_cast<uint32_t>(b.knoten.size() - 1);
}

std::vector<uint32_t> kette(const Baum& b, uint32_t p) {
    std::vector<uint32_t> v;
    for (uint32_t c = b.knoten[p].erstes_kind; c != KEIN; c = b.knoten[c].naechster)
        v.push_back(c);
    return v;
}

const Schutzregeln LEER;

// The finishing step, and the invariants every finished tree keeps.
void abschliessen(Baum& b) {
    baum_abschliessen(b, LEER);
    EXPECT_EQ(baum_pruefen(b), "");
}

TEST(Abschluss, RootAlone) {
    Baum b = baum_neu("C:\\", false);
    b.knoten[0].erstes_kind = 7; // whatever the builder left is reset
    abschliessen(b);
    EXPECT_EQ(b.knoten[0].erstes_kind, KEIN);
    EXPECT_EQ(b.knoten[0].naechster, KEIN);
    EXPECT_EQ(b.knoten[0].art, 0);
}

TEST(Abschluss, LinksAndCloudFilesAddFilesAndTimesButNoBytes) {
    Baum b = baum_neu("/r", false);
    uint32_t o = neu(b, 0, ORDNER, 0, 10);
    neu(b, o, 0, 5, 20, u"a.txt");
    neu(b, o, VERWEIS, 999, 40, u"link");
    uint32_t w = neu(b, o, CLOUD, 1ull << 30, 30, u"wolke.mp4");
    uint32_t h = neu(b, o, HARTLINK, 77, 5, u"hart");
    abschliessen(b);
    const Knoten& k = b.knoten[o];
    EXPECT_EQ(k.groesse, 5u);
    EXPECT_EQ(k.belegt, 5u);
    EXPECT_EQ(k.dateien, 4u);
    EXPECT_EQ(k.zeit, 40u);
    EXPECT_EQ(b.knoten[0].groesse, 5u);
    EXPECT_EQ(b.knoten[0].dateien, 4u);
    EXPECT_EQ(b.knoten[0].zeit, 40u);
    EXPECT_EQ(b.knoten[w].art, 1); // cloud-only files still get a kind
    // a.txt first; then the zero-sized ones by id: link, wolke, hart
    EXPECT_EQ(kette(b, o), (std::vector<uint32_t>{o + 1, o + 2, w, h}));
    EXPECT_EQ(b.knoten[o].art, 0);
}

TEST(Abschluss, FolderTotalsCompeteWithFileSizes) {
    Baum b = baum_neu("/r", false);
    uint32_t gross = neu(b, 0, 0, 500);
    uint32_t sub = neu(b, 0, ORDNER);
    uint32_t klein = neu(b, 0, 0, 300);
    uint32_t gleich = neu(b, 0, 0, 300);
    neu(b, sub, 0, 400);
    neu(b, sub, 0, 200);
    abschliessen(b);
    EXPECT_EQ(b.knoten[sub].groesse, 600u);
    EXPECT_EQ(kette(b, 0), (std::vector<uint32_t>{sub, gross, klein, gleich}));
}

// Two children whose sum lands exactly on the limit, or past it: the total
// holds the limit in both cases, never a wrapped small number.
TEST(Abschluss, TotalsSaturateInsteadOfWrapping) {
    struct Fall {
        uint64_t bytes;
        uint32_t dateien;
        uint64_t erwartet_bytes;
        uint32_t erwartet_dateien;
    } faelle[] = {
        {UINT64_MAX - 10, UINT32_MAX - 10, UINT64_MAX, UINT32_MAX}, // exactly the limit
        {UINT64_MAX - 9, UINT32_MAX - 9, UINT64_MAX, UINT32_MAX},   // one past it
        {UINT64_MAX - 1, UINT32_MAX - 1, UINT64_MAX, UINT32_MAX},
    };
    for (const auto& f : faelle) {
        Baum b = baum_neu("/r", false);
        // A node of a corrupt source that claims a huge file count, and
        // beside its folder one holding ten files and ten bytes.
        uint32_t viel = neu(b, 0, ORDNER);
        neu(b, viel, 0, f.bytes);
        b.knoten[viel + 1].dateien = f.dateien;
        uint32_t zehn = neu(b, 0, ORDNER);
        for (int i = 0; i < 10; ++i)
            neu(b, zehn, 0, i == 0 ? 10 : 0);
        abschliessen(b);
        EXPECT_EQ(b.knoten[0].groesse, f.erwartet_bytes) << f.bytes;
        EXPECT_EQ(b.knoten[0].belegt, f.erwartet_bytes) << f.bytes;
        EXPECT_EQ(b.knoten[0].dateien, f.erwartet_dateien) << f.dateien;
    }
}

// A random tree of 300,000 entries below `ordner` (which holds the root, and
// may hold a chain of folders to make it deep), large enough that the
// parallel passes run.
Baum zufallsbaum(std::mt19937_64& zufall, Baum b, std::vector<uint32_t>& ordner) {
    const uint16_t flaggen[] = {0, 0, 0, 0, VERWEIS, CLOUD, HARTLINK};
    for (int i = 0; i < 300000; ++i) {
        uint32_t p = ordner[zufall() % ordner.size()];
        if (zufall() % 8 == 0)
            ordner.push_back(neu(b, p, ORDNER, 0, zufall() % 1000));
        else
            neu(b, p, flaggen[zufall() % 7], zufall() % 50, zufall() % 1000, u"f.mp3");
    }
    return b;
}

// The finished tree checked against the plain definitions: totals by
// recursion, order by one global sort.
void wie_definiert(std::mt19937_64& zufall, const Baum& roh, const std::vector<uint32_t>& ordner) {
    Baum b = roh;
    abschliessen(b);

    std::vector<uint64_t> summe(roh.knoten.size()), zeit(roh.knoten.size());
    std::vector<uint32_t> dateien(roh.knoten.size());
    for (size_t i = 0; i < roh.knoten.size(); ++i) {
        zeit[i] = roh.knoten[i].zeit;
        dateien[i] = roh.knoten[i].dateien;
    }
    for (size_t i = roh.knoten.size() - 1; i >= 1; --i) {
        const Knoten& k = roh.knoten[i];
        uint64_t eigen = (k.flags & ORDNER) ? summe[i] : wirksame_groesse(k);
        summe[k.eltern] += eigen;
        dateien[k.eltern] += dateien[i];
        zeit[k.eltern] = std::max(zeit[k.eltern], zeit[i]);
    }
    for (uint32_t o : ordner) {
        ASSERT_EQ(b.knoten[o].groesse, summe[o]);
        ASSERT_EQ(b.knoten[o].dateien, dateien[o]);
        ASSERT_EQ(b.knoten[o].zeit, zeit[o]);
    }
    std::vector<uint32_t> ids(b.knoten.size() - 1);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<uint32_t>(i + 1);
    const Knoten* k = b.knoten.data();
    std::sort(ids.begin(), ids.end(), [k](uint32_t x, uint32_t y) {
        if (k[x].eltern != k[y].eltern) return k[x].eltern < k[y].eltern;
        if (wirksame_groesse(k[x]) != wirksame_groesse(k[y]))
            return wirksame_groesse(k[x]) > wirksame_groesse(k[y]);
        return x < y;
    });
    std::vector<uint32_t> verkettet;
    for (uint32_t o : ordner)
        for (uint32_t c : kette(b, o))
            verkettet.push_back(c);
    // ordner is in id order, so the chains concatenated follow the parent order
    std::vector<uint32_t> sortierte_ordner = ordner;
    std::sort(sortierte_ordner.begin(), sortierte_ordner.end());
    ASSERT_EQ(sortierte_ordner, ordner);
    EXPECT_EQ(verkettet, ids);
    for (uint32_t i = 1; i < b.knoten.size(); ++i)
        if (!(b.knoten[i].flags & ORDNER)) ASSERT_EQ(b.knoten[i].erstes_kind, KEIN);

    // the removal's re-sort gives a folder's children the same order
    for (uint32_t o : {ordner[0], ordner[1], ordner.back()}) {
        std::vector<uint32_t> v = kette(b, o);
        std::vector<uint32_t> gemischt = v;
        std::shuffle(gemischt.begin(), gemischt.end(), zufall);
        nach_groesse_sortieren(gemischt, b.knoten);
        EXPECT_EQ(gemischt, v);
    }
}

TEST(Abschluss, LargeRandomTreeMatchesTheDefinitions) {
    std::mt19937_64 zufall(42);
    std::vector<uint32_t> ordner{0};
    Baum roh = zufallsbaum(zufall, baum_neu("/r", false), ordner);
    wie_definiert(zufall, roh, ordner);
}

// Depths are counted up to 254; a tree that goes deeper is summed in one
// pass back instead of depth by depth, and must come out the same.
TEST(Abschluss, LargeRandomTreeBelowADeepChainMatchesTheDefinitions) {
    std::mt19937_64 zufall(43);
    Baum b = baum_neu("/r", false);
    std::vector<uint32_t> ordner{0};
    for (int d = 0; d < 300; ++d)
        ordner.push_back(neu(b, ordner.back(), ORDNER, 0, d));
    // the random part hangs from every depth of the chain, the deepest too
    Baum roh = zufallsbaum(zufall, std::move(b), ordner);
    wie_definiert(zufall, roh, ordner);
}

// The finishing step sets the reasons before the totals and the marks within
// their pass back. A random Windows tree with names that draw every kind of
// reason (rule paths, root names, game folders, hives, links) must come out
// with the reasons of the marking alone and the marks of their definition: a
// node is marked exactly when a node below it has a reason.
TEST(Abschluss, RandomTreeProtectionMatchesTheMarkingAndTheDefinition) {
    const std::map<std::string, std::string> umgebung = {{"SystemRoot", "C:\\Windows"},
                                                         {"ProgramFiles", "C:\\Program Files"},
                                                         {"ProgramData", "C:\\ProgramData"},
                                                         {"USERPROFILE", "C:\\Users\\anna"},
                                                         {"LOCALAPPDATA", "C:\\Users\\anna\\AppData\\Local"}};
    const Schutzregeln regeln = schutzregeln_windows([&](const char* n) -> std::optional<std::string> {
        auto it = umgebung.find(n);
        return it == umgebung.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    const std::u16string_view namen[] = {
        u"Windows",   u"Program Files", u"Users",        u"anna", u"AppData", u"Local",
        u"steamapps", u"NTUSER.DAT",    u"$Recycle.Bin", u"a",    u"b.txt",   u"Epic Games"};
    std::mt19937_64 zufall(7);
    Baum b = baum_neu("C:\\", false);
    std::vector<uint32_t> ordner{0};
    for (int i = 0; i < 200000; ++i) {
        // shallow folders early, so that the rule paths occur
        uint32_t p = ordner[zufall() % std::min<std::size_t>(ordner.size(), i < 2000 ? 40 : ordner.size())];
        std::u16string_view name = namen[zufall() % std::size(namen)];
        if (zufall() % 6 == 0)
            ordner.push_back(neu(b, p, ORDNER | (zufall() % 50 == 0 ? VERWEIS : 0), 0, 0, name));
        else
            neu(b, p, 0, zufall() % 50, 0, name);
    }
    Baum allein = b;
    schutz_markieren(allein, regeln);
    baum_abschliessen(b, regeln);
    ASSERT_EQ(baum_pruefen(b), "");

    const std::size_t n = b.knoten.size();
    std::vector<bool> darunter(n);
    for (std::size_t i = n - 1; i >= 1; --i)
        if (b.knoten[i].schutzgrund != 0 || darunter[i]) darunter[b.knoten[i].eltern] = true;
    std::set<uint8_t> gruende;
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(b.knoten[i].schutzgrund, allein.knoten[i].schutzgrund) << i;
        ASSERT_EQ(b.knoten[i].flags, allein.knoten[i].flags) << i;
        ASSERT_EQ((b.knoten[i].flags & ENTHAELT) != 0, darunter[i]) << i;
        gruende.insert(b.knoten[i].schutzgrund);
    }
    // the tree draws reasons of several kinds, and leaves nodes without one
    EXPECT_GE(gruende.size(), 4u);
    EXPECT_TRUE(gruende.count(0));
}

// The rule sets the equality tests run under: Windows' from a fixed
// environment, and Linux' with one rule and a mount below the root.
Schutzregeln windows_regeln() {
    const std::map<std::string, std::string> umgebung = {{"SystemRoot", "C:\\Windows"},
                                                         {"ProgramFiles", "C:\\Program Files"},
                                                         {"USERPROFILE", "C:\\Users\\anna"}};
    return schutzregeln_windows([&](const char* n) -> std::optional<std::string> {
        auto it = umgebung.find(n);
        return it == umgebung.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}
Schutzregeln linux_regeln() {
    Schutzregeln linux;
    linux.pfadregeln = Pfadregeln::linux;
    linux.einhaengepunkte = [] { return std::vector<std::string>{"/", "/srv/a/usb"}; };
    linux.regeln = {{"/srv/a/etc", SCHUTZ_SYSTEM}};
    schutzregeln_ordnen(linux);
    return linux;
}

// The walk hands over each node's depth: the reasons below the rules' reach
// are then set depth by depth over threads, and the tree must come out as
// without them. Random trees whose names draw every kind of reason: rule
// paths near the root, game folders and hives deep down (their reasons pass
// down far below the rules' reach), a mount root deep inside (its files are
// looked up by path), links; one case hangs below a chain deeper than 255,
// where the depths saturate and the step counts them itself.
TEST(Abschluss, GivenDepthsGiveTheSameTree) {
    const Schutzregeln windows = windows_regeln(), linux = linux_regeln();
    const struct {
        const char* wurzel;
        const Schutzregeln& regeln;
        int kette;      // folders of a chain above the random part
        bool spaerlich; // one reason that passes down, deep inside, and none else
    } faelle[] = {{"C:\\", windows, 0, false},
                  {"/srv", linux, 0, false},
                  {"/srv", linux, 300, false},
                  {"/srv", linux, 0, true}};
    const std::u16string_view namen[] = {u"Windows", u"Program Files", u"Users",        u"anna",
                                         u"a",       u"usb",           u"etc",          u"steamapps",
                                         u"b.txt",   u"NTUSER.DAT",    u"pagefile.sys", u"$RECYCLE.BIN"};
    for (const auto& f : faelle) {
        std::mt19937_64 zufall(11);
        Baum b = baum_neu(f.wurzel, false);
        std::vector<uint32_t> ordner{0};
        for (int d = 0; d < f.kette; ++d)
            ordner.push_back(neu(b, ordner.back(), ORDNER, 0, d, u"k"));
        const std::size_t oben = ordner.size();
        for (int i = 0; i < 200000; ++i) {
            // shallow folders early, so that the rule paths and the mount occur
            const std::size_t wahl = i < 3000 ? std::min(ordner.size(), oben + 30) : ordner.size();
            uint32_t p = ordner[f.kette ? zufall() % ordner.size() : zufall() % wahl];
            std::u16string_view name = f.spaerlich ? u"a" : namen[zufall() % std::size(namen)];
            if (zufall() % 6 == 0)
                ordner.push_back(neu(b, p, ORDNER | (zufall() % 50 == 0 ? VERWEIS : 0), 0, 0, name));
            else
                neu(b, p, 0, zufall() % 50, zufall() % 1000, name);
        }
        std::vector<uint32_t> darunter;
        if (f.spaerlich) {
            // a game folder deep down, with a chain of folders and files below
            uint32_t p = ordner.back();
            darunter.push_back(neu(b, p, ORDNER, 0, 0, u"steamapps"));
            for (int d = 0; d < 4; ++d) {
                darunter.push_back(neu(b, darunter.back(), ORDNER, 0, 0, u"a"));
                darunter.push_back(neu(b, darunter.back(), 0, 1, 0, u"a"));
                darunter.push_back(darunter[darunter.size() - 2]);
            }
        }
        Feld<uint8_t> tiefen;
        tiefen.resize(b.knoten.size(), 0);
        for (std::size_t i = 1; i < b.knoten.size(); ++i)
            tiefen[i] = static_cast<uint8_t>(std::min(255, tiefen[b.knoten[i].eltern] + 1));
        Baum ohne = b;
        baum_abschliessen(ohne, f.regeln);
        baum_abschliessen(b, f.regeln, &tiefen);
        ASSERT_EQ(baum_pruefen(b), "") << f.wurzel;
        std::set<uint8_t> gruende;
        for (std::size_t i = 0; i < b.knoten.size(); ++i) {
            const Knoten &x = b.knoten[i], &y = ohne.knoten[i];
            ASSERT_TRUE(x.groesse == y.groesse && x.belegt == y.belegt && x.zeit == y.zeit &&
                        x.dateien == y.dateien && x.erstes_kind == y.erstes_kind &&
                        x.naechster == y.naechster && x.flags == y.flags && x.art == y.art &&
                        x.schutzgrund == y.schutzgrund)
                << f.wurzel << " " << f.kette << " node " << i;
            gruende.insert(x.schutzgrund);
        }
        for (uint32_t i : darunter)
            EXPECT_EQ(b.knoten[i].schutzgrund, SCHUTZ_SPIEL) << i;
        // the reasons that pass down and those that do not both occur
        EXPECT_TRUE(gruende.count(SCHUTZ_SPIEL) && (f.spaerlich || gruende.count(SCHUTZ_SYSTEM)) &&
                    gruende.count(0))
            << f.wurzel << " " << f.kette;
    }
}

// The tree numbered as the walk numbers it: each listed folder's children
// take one range of ids at once, in a shuffled listing order, and the
// folders found wait on a stack from which, as with parallel workers, any
// may be listed next. Names, values and flags stay.
Baum wie_der_walk(const Baum& roh, std::mt19937_64& zufall) {
    std::vector<std::vector<uint32_t>> kinder(roh.knoten.size());
    for (uint32_t i = 1; i < roh.knoten.size(); ++i)
        kinder[roh.knoten[i].eltern].push_back(i);
    Baum b = roh;
    b.knoten.clear();
    b.knoten.push_back(roh.knoten[0]);
    std::vector<std::pair<uint32_t, uint32_t>> offen{{0, 0}}; // old id, new id
    while (!offen.empty()) {
        std::swap(offen[zufall() % offen.size()], offen.back());
        const auto [alt, neu] = offen.back();
        offen.pop_back();
        std::vector<uint32_t>& liste = kinder[alt];
        std::shuffle(liste.begin(), liste.end(), zufall);
        for (uint32_t c : liste) {
            Knoten x = roh.knoten[c];
            x.eltern = neu;
            b.knoten.push_back(x);
            if (!kinder[c].empty()) offen.push_back({c, static_cast<uint32_t>(b.knoten.size() - 1)});
        }
    }
    return b;
}

Feld<uint8_t> tiefen_von(const Baum& b) {
    Feld<uint8_t> t;
    t.resize(b.knoten.size(), 0);
    for (std::size_t i = 1; i < b.knoten.size(); ++i)
        t[i] = static_cast<uint8_t>(std::min(255, t[b.knoten[i].eltern] + 1));
    return t;
}

// Every field the finishing step writes or keeps, node by node.
void gleich_erwarten(const Baum& x, const Baum& y, const std::string& fall) {
    ASSERT_EQ(x.knoten.size(), y.knoten.size()) << fall;
    for (std::size_t i = 0; i < x.knoten.size(); ++i) {
        const Knoten &a = x.knoten[i], &b = y.knoten[i];
        ASSERT_TRUE(a.groesse == b.groesse && a.belegt == b.belegt && a.zeit == b.zeit &&
                    a.kennung == b.kennung && a.eltern == b.eltern && a.dateien == b.dateien &&
                    a.erstes_kind == b.erstes_kind && a.naechster == b.naechster &&
                    a.name_start == b.name_start && a.name_laenge == b.name_laenge && a.flags == b.flags &&
                    a.art == b.art && a.schutzgrund == b.schutzgrund)
            << fall << ": node " << i;
    }
}

// The walk says its siblings stand side by side: the step then reads each
// folder's children as one range, and the tree must come out as the plain
// step and the step with depths alone make it. Trees numbered as the walk
// numbers them, with folders of 0, 1, 20, 21 (where the chain sort changes
// its method), 255, 256 (where it changes again) and 5,000 children, sizes
// that tie, sizes over all eight bytes, totals that saturate, a hive file
// and a game folder far below the rules' reach, failed listings, links, a
// mount root inside; small enough for one thread and large enough for all.
// A tree of another form, given the same word, comes out the same too.
TEST(Abschluss, SiblingsSideBySideGiveTheSameTree) {
    const Schutzregeln windows = windows_regeln(), linux = linux_regeln();
    const struct {
        const char* wurzel;
        const Schutzregeln& regeln;
        int zufaellige; // random entries besides the fixed folders
        int kette;      // folders of a chain above everything
        bool anders;    // renumbered so that one folder's children stand apart
        bool spaerlich; // random names that give no reason
    } faelle[] = {{"C:\\", windows, 200000, 0, false, false}, {"/srv", linux, 200000, 0, false, false},
                  {"/srv", linux, 3000, 0, false, false},     {"C:\\", windows, 0, 0, false, false},
                  {"/srv", linux, 20000, 300, false, false},  {"/srv", linux, 100000, 0, true, false},
                  {"/srv", linux, 100000, 0, false, true}};
    const std::u16string_view namen[] = {u"Windows", u"Program Files", u"Users", u"anna",
                                         u"a",       u"usb",           u"etc",   u"steamapps",
                                         u"b.txt",   u"NTUSER.DAT",    u"x.mp3", u"$RECYCLE.BIN"};
    const uint64_t groessen[] = {0, 1, 7, 7, 300, 1ull << 40, (1ull << 56) + 5, UINT64_MAX / 3};
    for (const auto& f : faelle) {
        const std::string fall = std::string(f.wurzel) + " " + std::to_string(f.zufaellige) + " " +
                                 std::to_string(f.kette) + (f.anders ? " apart" : "");
        std::mt19937_64 zufall(23);
        Baum roh = baum_neu(f.wurzel, false);
        std::vector<uint32_t> ordner{0};
        for (int d = 0; d < f.kette; ++d)
            ordner.push_back(neu(roh, ordner.back(), ORDNER, 0, d, u"k"));
        const uint32_t oben = ordner.back();
        // folders of the counts where the sorts change, their files of few
        // sizes (ties) or of sizes over all bytes, some of them nested
        for (int anzahl : {0, 1, 2, 20, 21, 255, 256, 5000}) {
            for (bool gleichfoermig : {true, false}) {
                const uint32_t o = neu(roh, oben, ORDNER, 0, 0, namen[zufall() % std::size(namen)]);
                ordner.push_back(o);
                for (int i = 0; i < anzahl; ++i) {
                    const uint64_t g =
                        gleichfoermig ? groessen[zufall() % 4] : groessen[zufall() % 8] + zufall() % 1000;
                    if (i % 50 == 7)
                        ordner.push_back(neu(roh, o, ORDNER, 0, i, u"a"));
                    else
                        neu(roh, o, zufall() % 9 == 0 ? VERWEIS : 0, g, zufall() % 1000,
                            namen[zufall() % std::size(namen)]);
                }
            }
        }
        // totals that saturate: huge files, and a file count of a corrupt source
        const uint32_t voll = neu(roh, oben, ORDNER, 0, 0, u"voll");
        for (int i = 0; i < 3; ++i)
            neu(roh, voll, 0, UINT64_MAX / 2, 0, u"riesig");
        roh.knoten[neu(roh, voll, 0, 1, 0, u"viele")].dateien = UINT32_MAX - 1;
        // a hive file and a game folder with its own folders far down
        uint32_t tief = oben;
        for (int d = 0; d < 12; ++d)
            tief = neu(roh, tief, ORDNER, 0, 0, u"a");
        neu(roh, tief, 0, 5, 0, u"NTUSER.DAT");
        const uint32_t spiel = neu(roh, tief, ORDNER, 0, 0, u"steamapps");
        neu(roh, neu(roh, spiel, ORDNER, 0, 0, u"a"), 0, 3, 0, u"a");
        // a rule's reason passing down from within the rules' reach to
        // far below it (Linux: /srv/a/etc)
        {
            uint32_t unten = neu(roh, neu(roh, 0, ORDNER, 0, 0, u"a"), ORDNER, 0, 0, u"etc");
            for (int d = 0; d < 5; ++d)
                unten = neu(roh, unten, ORDNER, 0, 0, u"a");
            neu(roh, unten, 0, 4, 0, u"a");
        }
        // failed listings, one with what it read before it failed
        roh.knoten[neu(roh, oben, ORDNER, 0, 0, u"a")].flags |= GESPERRT;
        const uint32_t halb = neu(roh, oben, ORDNER, 0, 0, u"a");
        roh.knoten[halb].flags |= GESPERRT;
        neu(roh, halb, 0, 9, 0, u"b.txt");
        for (int i = 0; i < f.zufaellige; ++i) {
            // shallow folders early, so that the rule paths and the mount occur
            const std::size_t wahl = i < 3000 ? std::min<std::size_t>(ordner.size(), 30) : ordner.size();
            const uint32_t p = ordner[zufall() % wahl];
            const std::u16string_view name = f.spaerlich ? u"a" : namen[zufall() % std::size(namen)];
            if (zufall() % 6 == 0)
                ordner.push_back(neu(roh, p, ORDNER | (zufall() % 50 == 0 ? VERWEIS : 0), 0, 0, name));
            else
                neu(roh, p, 0, groessen[zufall() % 8] % 100000, zufall() % 1000, name);
        }

        Baum b = wie_der_walk(roh, zufall);
        if (f.anders) {
            // a file of one folder changes places with a file of the folder
            // listed before it: both folders' children then stand apart
            const Feld<Knoten>& k = b.knoten;
            std::size_t i = k.size() - 1, j = 0;
            for (;; --i) {
                ASSERT_GT(i, 1u);
                if (k[i].flags & ORDNER || k[i - 1].eltern != k[i].eltern) continue;
                j = i - 1;
                while (k[j].eltern == k[i].eltern)
                    --j;
                if (!(k[j].flags & ORDNER) && k[i].eltern < j) break;
            }
            std::swap(b.knoten[i], b.knoten[j]);
        }
        Baum ohne = b, nur_tiefen = b;
        baum_abschliessen(ohne, f.regeln);
        Feld<uint8_t> t1 = tiefen_von(b), t2 = t1;
        baum_abschliessen(nur_tiefen, f.regeln, &t1);
        baum_abschliessen(b, f.regeln, &t2, true);
        ASSERT_EQ(baum_pruefen(b), "") << fall;
        gleich_erwarten(b, ohne, fall);
        gleich_erwarten(b, nur_tiefen, fall);
        // the cases draw what they are meant to
        std::set<uint8_t> gruende;
        bool enthaelt = false, gesaettigt = false;
        for (const Knoten& k : b.knoten) {
            gruende.insert(k.schutzgrund);
            enthaelt |= (k.flags & ENTHAELT) && k.schutzgrund == 0;
            gesaettigt |= k.groesse == UINT64_MAX && (k.flags & ORDNER);
        }
        EXPECT_TRUE(gruende.count(SCHUTZ_SPIEL) && gruende.count(SCHUTZ_SYSTEM) && gruende.count(0)) << fall;
        EXPECT_TRUE(enthaelt && gesaettigt) << fall;
        EXPECT_EQ(b.knoten[0].dateien, UINT32_MAX) << fall;
    }
}

TEST(Abschluss, ResortAfterASubfolderShrank) {
    Baum b = baum_neu("/r", false);
    uint32_t a = neu(b, 0, ORDNER);
    uint32_t f = neu(b, 0, 0, 50);
    uint32_t g = neu(b, 0, 0, 50);
    neu(b, a, 0, 100);
    abschliessen(b);
    EXPECT_EQ(kette(b, 0), (std::vector<uint32_t>{a, f, g}));
    b.knoten[a].groesse = 50; // as a removal leaves it
    std::vector<uint32_t> v = kette(b, 0);
    nach_groesse_sortieren(v, b.knoten);
    EXPECT_EQ(v, (std::vector<uint32_t>{a, f, g}));
    b.knoten[a].groesse = 10;
    nach_groesse_sortieren(v, b.knoten);
    EXPECT_EQ(v, (std::vector<uint32_t>{f, g, a}));
}

} // namespace
