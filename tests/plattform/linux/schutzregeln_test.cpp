// The Linux protection rules with the real walk, the real environment (set
// into a fixture), the real mount table and realpath.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "hilfen/hilfen.hpp"
#include "kern/text.hpp"
#include "plattform/linux/schutzregeln.hpp"
#include "plattform/plattform.hpp"

namespace {

namespace fs = std::filesystem;

// Sets variables for one test and puts the old values back.
class Umgebungswechsel {
  public:
    // The old value is copied into a string before the change, because a later setenv may
    // invalidate the pointer from getenv. nullopt as the new value removes the variable, which is
    // not the same as setting it to an empty string.
    void setzen(const char* name, const std::optional<std::string>& wert) {
        const char* alt = std::getenv(name);
        alte_.emplace_back(name, alt ? std::optional<std::string>(alt) : std::nullopt);
        if (wert)
            ::setenv(name, wert->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Undone in reverse, so a name set twice ends at its first value: with HOME going a, b, c the
    // list holds a and b, and going backwards restores b, then a. Forwards it would end at b.
    ~Umgebungswechsel() {
        for (auto it = alte_.rbegin(); it != alte_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    // One entry per call of setzen, in call order. nullopt means that the variable did not exist
    // before.
    std::vector<std::pair<std::string, std::optional<std::string>>> alte_;
};

// A home folder in the fixture, with every XDG variable but the
// configuration folder at its default.
void heim_umgebung(Umgebungswechsel& u, const std::string& heim) {
    // Call this before the rules are built. The configuration folder is named konfig and not
    // .config, so what the tests expect of it exercises the variable and not the default.
    u.setzen("HOME", heim);
    u.setzen("XDG_CONFIG_HOME", heim + "/konfig");
    // Removed rather than left alone: a value inherited from the machine that runs the test would
    // point out of the fixture.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        u.setzen(v, std::nullopt);
}

// A failed search is noted as a test failure with its path, and the caller goes on with an empty
// tree. Callers that loop over nodes must therefore check the size first, or they would pass
// without having looked at anything.
Baum scannen(const std::string& ziel, const Schutzregeln& regeln) {
    Fortschritt f;
    auto e = normal_suchen(ziel, true, f, regeln);
    EXPECT_TRUE(e.ok()) << ziel << ": " << (e.ok() ? "" : e.fehler());
    return e.ok() ? std::move(e.wert()) : Baum{};
}

// Node ids by their path below the root ("" for the root).
std::map<std::string, uint32_t> nach_pfad(const Baum& b) {
    std::map<std::string, uint32_t> m;
    // The empty tree of a failed scan has no root whose path could be asked for.
    if (b.knoten.size() == 0) return m;
    const std::string wurzel = utf16_zu_bytes(b.wurzelpfad);
    for (uint32_t i = 0; i < b.knoten.size(); ++i) {
        std::string p = utf16_zu_bytes(knoten_pfad(b, i));
        // The + 1 drops the slash after the root: with the root /tmp/x, /tmp/x/a/b becomes a/b.
        // The root's own path is one character too short for that and substr would throw, hence
        // the case for i == 0. The root path must not end in a slash.
        m[i == 0 ? "" : p.substr(wurzel.size() + 1)] = i;
    }
    return m;
}

// Checks the answer of schutz_fuer_knoten, which also takes in what lies below a folder, not the
// stored field schutzgrund. Where nothing applies the answer is 255, while the field holds 0.
void gruende_pruefen(const Baum& b, std::initializer_list<std::pair<const char*, int>> faelle) {
    auto ids = nach_pfad(b);
    for (auto [pfad, grund] : faelle) {
        auto it = ids.find(pfad);
        // Leaves this helper only: the remaining pairs are skipped, but the calling test runs on.
        ASSERT_NE(it, ids.end()) << pfad;
        EXPECT_EQ(int(schutz_fuer_knoten(b.knoten, it->second)), grund) << pfad;
    }
}

TEST(LinuxSchutz, MountinfoIsDecoded) {
    // The mount point is the fifth field, with blanks and backslashes as octal escapes: \040 is a
    // space, \134 a backslash, \011 a tab. The first line has an optional field before the dash,
    // the next two have none. The last two lines end before a mount point and must be dropped
    // without losing the others.
    std::string text = "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw\n"
                       "22 1 0:21 / /media/anna/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
                       "23 1 0:22 / /a\\134b\\011c rw - tmpfs x rw\n"
                       "kaputt\n"
                       "24 1 0:23 /";
    std::vector<std::string> erwartet = {"/mnt/parent", "/media/anna/USB Stick", "/a\\b\tc"};
    EXPECT_EQ(einhaengepunkte_aus_mountinfo(text), erwartet);
    // The table of the running machine differs from one to the next, so two mounts that a Linux
    // system normally has are all that is asked for.
    std::vector<std::string> echt = einhaengepunkte_lesen();
    EXPECT_NE(std::find(echt.begin(), echt.end(), "/"), echt.end());
    EXPECT_NE(std::find(echt.begin(), echt.end(), "/proc"), echt.end());
}

TEST(LinuxSchutz, CanonicalPath) {
    TempOrdner t;
    ordner_anlegen(t / "a/b");
    fs::create_directory_symlink(t / "a", t / "l");
    // The temporary folder may itself lie behind a link, so the expected paths start from its
    // resolved form and not from t.pfad().
    std::string echt = fs::canonical(t.pfad()).string();
    EXPECT_EQ(kanonischer_pfad(t / "l/b"), echt + "/a/b");
    EXPECT_EQ(kanonischer_pfad(t / "a/b/../b//"), echt + "/a/b");
    // A path that does not exist has no canonical form, and neither has the empty one: both give
    // nullopt instead of the input.
    EXPECT_EQ(kanonischer_pfad(t / "fehlt"), std::nullopt);
    EXPECT_EQ(kanonischer_pfad(""), std::nullopt);
}

TEST(LinuxSchutz, TheOriginOfABindMount) {
    const std::vector<Einhaengung> e =
        mountinfo_lesen("32 2 254:0 / / rw - ext4 /dev/vda rw\n"
                        "40 32 254:0 /usr /mnt/blick rw - ext4 /dev/vda rw\n"
                        "41 32 8:1 / /daten rw - ext4 /dev/sda1 rw\n"
                        "42 32 8:1 /fotos/2024 /home/anna/Bilder rw - ext4 /dev/sda1 rw\n"
                        "43 32 8:2 /@home /home rw - btrfs /dev/sda2 rw\n"
                        "44 40 0:50 / /mnt/blick/share rw - tmpfs x rw\n");
    // An assertion that stops the test, since e[1] is read next.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[1].wurzel, "/usr");
    EXPECT_EQ(e[1].major, 254u);
    EXPECT_EQ(e[1].minor, 0u);
    // Traced for /home/anna/Bilder/urlaub: the mount at /home/anna/Bilder covers it and leaves
    // /urlaub. Its root /fotos/2024 on 8:1 is found again below /daten, which gives
    // /daten/fotos/2024/urlaub. /home/anna/x falls under /home instead, and no other line shows
    // 8:2.
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"/mnt/blick", "/usr"},
        {"/mnt/blick/lib/x", "/usr/lib/x"},
        {"/mnt/blickfeld", std::nullopt}, // another name, not below the mount point
        {"/home/anna/Bilder/urlaub", "/daten/fotos/2024/urlaub"},
        {"/home/anna/x", std::nullopt},         // a subvolume shown nowhere else
        {"/mnt/blick/share/doc", std::nullopt}, // covered by a mount of its own
        {"/usr/lib", std::nullopt},             // not in a bind mount
    };
    for (auto& [pfad, ziel] : faelle)
        EXPECT_EQ(bind_ursprung(e, pfad), ziel) << pfad;
}

// A fixture laid out like a home folder, with HOME and XDG_* pointing into it.
class LinuxHeim : public ::testing::Test {
  protected:
    // Lays out the files and then switches the environment. The rules are left to the tests, which
    // build them after this has run and so with HOME pointing into the fixture.
    void SetUp() override {
        heim = t / "home/anna";
        // Some entries are there for their spelling: Games is matched and games is not, while
        // SteamApps is matched in mixed case and outside the usual Steam folder. NTUSER.DAT lies
        // three levels down for the deep search.
        for (const char* f : {".ssh/id_ed25519",
                              ".gnupg/pubring.kbx",
                              ".local/bin/werkzeug",
                              ".local/share/Trash/files/alt.txt",
                              ".local/share/flatpak/app/x",
                              ".local/share/Steam/steamapps/common/spiel/data.bin",
                              ".local/share/Morvek/band/x",
                              ".local/share/keyrings/login.keyring",
                              ".steam/root",
                              ".var/app/org.x/data",
                              ".wine/drive_c/x",
                              "snap/firefox/x",
                              "Games/spiel.bin",
                              "konfig/Morvek/einstellungen",
                              "Schreibtisch/notiz.txt",
                              "Dokumente/Briefe/a.txt",
                              "Downloads/f.zip",
                              "Projekt/a/b/NTUSER.DAT",
                              "Leer/x.txt",
                              "Spiele/SteamApps/common/x",
                              "games/x"})
            datei_schreiben(heim + "/" + f, "x");
        // The German folder names are tied to their roles by this file. It stands in the folder
        // that XDG_CONFIG_HOME names, so the variable has to be followed to find it.
        datei_schreiben(heim + "/konfig/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        heim_umgebung(u, heim);
    }
    TempOrdner t;
    std::string heim;
    // Declared last and so destroyed first: the old environment is back before the fixture folder
    // goes.
    Umgebungswechsel u;
};

TEST_F(LinuxHeim, EachRuleGivesItsReason) {
    // In the expected values, reason 5 stays with the folder itself: konfig has 5, but
    // konfig/user-dirs.dirs below it has 255. Reasons such as 3 pass down, from .ssh to
    // .ssh/id_ed25519. A more specific rule wins below a folder with 5, as .local/bin does with 2
    // inside .local.
    Baum b = scannen(heim, schutzregeln_der_plattform());
    gruende_pruefen(b, {
                           {"", 5},
                           {".ssh", 3},
                           {".ssh/id_ed25519", 3},
                           {".gnupg/pubring.kbx", 3},
                           {".local", 5},
                           {".local/bin/werkzeug", 2},
                           {".local/share", 5},
                           {".local/share/Trash/files/alt.txt", 3},
                           {".local/share/flatpak/app/x", 2},
                           {".local/share/Steam/steamapps/common/spiel/data.bin", 4},
                           {".local/share/Morvek/band/x", 6},
                           {".local/share/keyrings/login.keyring", 3},
                           {".steam/root", 4},
                           {".var", 2}, // holds the app data
                           {".var/app/org.x/data", 2},
                           {".wine/drive_c/x", 2},
                           {"snap/firefox/x", 2},
                           {"Games/spiel.bin", 4},
                           {"games/x", 255},
                           {"konfig", 5},
                           {"konfig/Morvek/einstellungen", 6},
                           {"konfig/user-dirs.dirs", 255},
                           {"Schreibtisch", 5},
                           {"Schreibtisch/notiz.txt", 255},
                           {"Dokumente", 5},
                           {"Dokumente/Briefe", 255},
                           {"Downloads", 5},
                           {"Downloads/f.zip", 255},
                           {"Projekt/a/b/NTUSER.DAT", 3},
                           {"Leer", 255},
                           {"Spiele/SteamApps/common/x", 4},
                       });
    auto ids = nach_pfad(b);
    // reasons found below a folder are not its own
    EXPECT_EQ(b.knoten[ids.at(".var")].schutzgrund, 0);
    // the deep search: a plain folder answers what lies three levels down
    EXPECT_EQ(b.knoten[ids.at("Projekt")].schutzgrund, 0);
    // The stored reason of Projekt is 0, yet the answer is 3 because of Projekt/a/b/NTUSER.DAT.
    // Code that reads the field alone would miss this.
    EXPECT_EQ(schutz_fuer_knoten(b.knoten, ids.at("Projekt")), 3);
    EXPECT_EQ(schutz_fuer_knoten(b.knoten, ids.at("Projekt/a")), 3);
}

TEST_F(LinuxHeim, AFolderReachedThroughALinkAboveItIsStillProtected) {
    // Three links with different aims: above the home folder, straight to a protected folder
    // inside it, and to a system folder outside the fixture.
    fs::create_directory_symlink(t / "home", t / "oben");
    fs::create_directory_symlink(heim + "/.ssh", t / "direkt");
    fs::create_directory_symlink("/usr/share/doc", t / "doku");
    Schutzregeln r = schutzregeln_der_plattform();

    // the link stands above the home folder: the home and what it holds keep their reasons
    Baum oben = scannen(t / "oben", r);
    // Here the scan root is no protected place itself, and the home folder turns up one level
    // below it as anna.
    gruende_pruefen(
        oben,
        {{"anna", 5}, {"anna/.ssh", 3}, {"anna/.ssh/id_ed25519", 3}, {"anna/Games", 4}, {"anna/Leer", 255}});

    // the link leads into protected folders: every node passes the reason on
    for (auto [ziel, grund] :
         {std::pair<std::string, int>{t / "direkt", 3}, {t / "doku", 1}, {heim + "/Dokumente/../.ssh", 3}}) {
        // The third case uses no link but a detour through "..", another spelling whose text
        // differs from the canonical path.
        Baum b = scannen(ziel, r);
        // With the root alone, or with an empty tree, the loop would say nothing about passing the
        // reason down.
        ASSERT_GT(b.knoten.size(), 1u) << ziel;
        // Reads the stored field, so the reason must have been written to the nodes themselves and
        // not just worked out when asked.
        for (std::size_t i = 0; i < b.knoten.size(); ++i)
            ASSERT_EQ(b.knoten[i].schutzgrund, grund)
                << ziel << " node " << utf16_zu_bytes(knoten_pfad(b, i));
    }

    // without the canonical root the same scan would have no reason at all
    Schutzregeln ohne = r;
    // Cleared on a copy, so r keeps its own. The root is then known just by the path that was
    // given, ending in /direkt, which matches no rule.
    ohne.wurzelformen = nullptr;
    Baum blind = scannen(t / "direkt", ohne);
    EXPECT_EQ(blind.knoten[0].schutzgrund, 0);
}

TEST(LinuxSchutz, EveryNodeOfUsrShareCarriesAReasonThatPassesDown) {
    Baum b = scannen("/usr/share", schutzregeln_der_plattform());
    // Guards the count below: an empty tree would also give 0 nodes without the reason.
    ASSERT_GT(b.knoten.size(), 100u);
    std::size_t ohne = 0;
    // The comparison adds 1 for a node with another reason. Counting gives one message on failure
    // instead of one for each of many thousand nodes.
    for (std::size_t i = 0; i < b.knoten.size(); ++i)
        ohne += b.knoten[i].schutzgrund != SCHUTZ_WINDOWS;
    EXPECT_EQ(ohne, 0u);
}

// A mount made after the rules were built: its root and the Windows names
// under it are protected, because the mount table is read at each finishing.
TEST(LinuxSchutz, MountRootsOfAFreshMount) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    TempOrdner t;
    ordner_anlegen(t / "usb");
    datei_schreiben(t / "neben.txt", "x");
    // Built before the mount exists.
    Schutzregeln r = schutzregeln_der_plattform();
    // The callback makes no assertions; it puts all it sees into one string, which is compared
    // after the namespace has been left.
    std::string aus = im_mount_namensraum([&]() -> std::string {
        // The prefix skip is a signal to the code after the callback, which turns it into a
        // skipped test: some environments refuse mounts even to root.
        if (::mount("quarn-test", (t / "usb").c_str(), "tmpfs", 0, "size=1m") != 0)
            return std::string("skip: mount: ") + std::strerror(errno);
        std::string aus;
        // Written after the mount, so the files land in the tmpfs and not in the folder beneath
        // it. daten/pagefile.sys is the counterexample: the name counts directly below a mount
        // root, not deeper.
        for (const char* f : {"$RECYCLE.BIN/S-1-5/x", "System Volume Information/y", "Windows/System32/k.dll",
                              "pagefile.sys", "lost+found/z", ".Trash-0/files/w", "daten/pagefile.sys",
                              "daten/notiz.txt", "Users/anna/a.txt"})
            datei_schreiben(t / "usb/" + f, "x");
        // The same tree from two sides: first with the mount as the scan root, then from the
        // folder above, where it is an entry.
        for (const std::string& ziel : {t / "usb", t.pfad()}) {
            Fortschritt f;
            auto e = normal_suchen(ziel, true, f, r);
            if (!e.ok()) {
                aus += "fehler " + e.fehler();
                continue;
            }
            const Baum& b = e.wert();
            auto ids = nach_pfad(b);
            // The map sorts by bytes, so the order of the text does not depend on the walk: $
            // comes before the dot, then capitals, then small letters.
            for (auto& [pfad, id] : ids)
                aus += pfad + "=" + std::to_string(schutz_fuer_knoten(b.knoten, id)) + ";";
            aus += "|";
        }
        return aus;
    });
    if (aus.rfind("skip", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus,
              "=5;$RECYCLE.BIN=3;$RECYCLE.BIN/S-1-5=3;$RECYCLE.BIN/S-1-5/x=3;.Trash-0=3;.Trash-0/files=3;"
              ".Trash-0/files/w=3;System Volume Information=3;System Volume Information/y=3;Users=5;"
              "Users/anna=255;Users/anna/a.txt=255;Windows=1;Windows/System32=1;Windows/System32/k.dll=1;"
              "daten=255;daten/notiz.txt=255;daten/pagefile.sys=255;lost+found=3;lost+found/z=3;"
              "pagefile.sys=3;|"
              // from above, the mount point is a base folder and is not descended
              "=5;neben.txt=255;usb=5;|");
}

// A bind mount is an alias that realpath does not resolve: the folder it
// shows keeps the protection it has at its own place.
TEST_F(LinuxHeim, AHomeSeenThroughABindMountIsStillProtected) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
    // A bind mount needs an existing folder to cover, and this one lies beside the home folder,
    // not in it.
    ordner_anlegen(t / "blick");
    std::string aus = im_mount_namensraum([&]() -> std::string {
        // With MS_BIND the kernel ignores the file system type and the data, so both are null.
        if (::mount(heim.c_str(), (t / "blick").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return std::string("skip: mount: ") + std::strerror(errno);
        std::string aus;
        Fortschritt f;
        // The second pass is the control: the same mount without wurzelformen shows that the
        // reasons of the first pass come from there.
        for (bool mit_formen : {true, false}) {
            Schutzregeln r = schutzregeln_der_plattform();
            if (!mit_formen) r.wurzelformen = nullptr;
            auto e = normal_suchen(t / "blick", true, f, r);
            if (!e.ok()) {
                aus += "fehler " + e.fehler();
                continue;
            }
            auto ids = nach_pfad(e.wert());
            // The stored field is read here, so Leer shows 0 and not 255. The root has 5 in both
            // passes; the entries below it make the difference.
            for (const char* pfad : {"", ".ssh", ".ssh/id_ed25519", ".local/bin", "Schreibtisch", "Leer"})
                aus +=
                    std::string(pfad) + "=" + std::to_string(e.wert().knoten[ids.at(pfad)].schutzgrund) + ";";
            aus += "|";
        }
        return aus;
    });
    if (aus.rfind("skip", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, "=5;.ssh=3;.ssh/id_ed25519=3;.local/bin=2;Schreibtisch=5;Leer=0;|"
                   // as the mount root it is, and nothing more, without the origin
                   "=5;.ssh=0;.ssh/id_ed25519=0;.local/bin=0;Schreibtisch=0;Leer=0;|");
}

TEST(LinuxSchutz, ProcessWideRulesAreBuiltOnce) {
    // Each thread writes its own slot, so no lock is needed, and the slots are read after the
    // joins.
    const Schutzregeln* gesehen[8] = {};
    std::vector<std::thread> faeden;
    // Capturing g by reference binds the array element itself, which outlives the loop turn; the
    // thread may start later than that.
    for (auto& g : gesehen)
        faeden.emplace_back([&g] { g = &SCHUTZREGELN(); });
    for (auto& f : faeden)
        f.join();
    for (auto* g : gesehen)
        EXPECT_EQ(g, gesehen[0]);
    const Schutzregeln& r = *gesehen[0];
    // GCC and Clang predefine linux as a macro in their gnu++ modes, so this name needs a strict
    // C++ mode or the macro undefined.
    EXPECT_EQ(r.pfadregeln, Pfadregeln::linux);
    EXPECT_EQ(schutzgrund_fuer_pfad(r, "/usr"), SCHUTZ_WINDOWS);
    // Without these two the rules could neither follow fresh mounts nor recognize a root reached
    // through a link or a bind mount.
    EXPECT_TRUE(r.einhaengepunkte && r.wurzelformen);
}

} // namespace
