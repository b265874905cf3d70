// The removal, the temp clean-up and the emptying of the trash in a world
// that changes behind the program's back or is set up wrongly: mounts made
// after the scan, links swapped in, a home given through a link, a temp
// folder that is no temp folder. Every case runs in a child process with a
// home, trash and temp folder of its own; mounts live in private mount
// namespaces on a loop-mounted ext4 image.
#if defined(__linux__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "anwendung/loeschen.hpp"
#include "hilfen/beobachtung.hpp"
#include "hilfen/hilfen.hpp"
#include "kern/aufraeumen.hpp"
#include "kern/loeschen.hpp"
#include "kern/schutz.hpp"
#include "kern/text.hpp"
#include "plattform/linux/papierkorb.hpp"
#include "plattform/plattform.hpp"

namespace {

const int64_t ALT = std::time(nullptr) - 3 * 86400;

void alt_machen(const std::string& p) {
    const timespec t[2] = {{ALT, 0}, {ALT, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

std::string sh(const std::string& k) {
    int st = 0;
    std::string aus = befehl(k + " 2>&1", &st);
    if (st != 0) throw std::runtime_error(k + ": " + aus);
    return aus;
}

// A home with its data folder and a temp folder of the test's own, set in the
// calling (child) process.
void heim_setzen(const std::string& heim, const std::string& temp) {
    ::setenv("HOME", heim.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (heim + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (heim + "/.config").c_str(), 1);
    ::setenv("TMPDIR", temp.c_str(), 1);
}

Baum scannen(const std::string& ordner, const Schutzregeln& regeln) {
    Fortschritt f;
    auto b = normal_suchen(ordner, true, f, regeln);
    if (!b) throw std::runtime_error("scan " + ordner + ": " + b.fehler());
    return std::move(b.wert());
}

uint32_t finden(const Baum& b, const std::string& pfad) {
    for (uint32_t i = 0; i < b.knoten.size(); ++i)
        if (utf16_zu_bytes(knoten_pfad(b, i)) == pfad) return i;
    throw std::runtime_error("not in the tree: " + pfad);
}

// The removal of `pfade` from a tree scanned before `danach` ran: "moved N"
// and the reasons of what stayed.
std::string entfernen(const std::string& wurzel, const std::vector<std::string>& pfade,
                      const std::function<void()>& danach, bool duplikate = false,
                      const std::function<void(Zustand&, const Baum&)>& vorbereiten = nullptr) {
    Zustand z;
    Baum b = scannen(wurzel, SCHUTZREGELN());
    std::vector<uint32_t> ids;
    for (const std::string& p : pfade)
        ids.push_back(finden(b, p));
    if (vorbereiten) vorbereiten(z, b);
    z.baum.einsetzen(std::move(b), 1, nullptr);
    danach();
    Ergebnis<LoeschErgebnis> e = Ergebnis<LoeschErgebnis>::fehlschlag("nicht gelaufen");
    {
        Beobachtet unter_strace;
        e = loeschen_ausfuehren(z, ids, duplikate, loeschwerkzeug_der_plattform());
    }
    if (!e) return "failed: " + e.fehler();
    // The walk's threads number the nodes, so the order of failures between
    // entries of equal standing is not fixed: they are compared sorted.
    std::vector<std::string> fehler;
    for (const Fehlschlag& f : e->fehler)
        fehler.push_back(f.name + ":" + std::string(f.grund));
    std::sort(fehler.begin(), fehler.end());
    std::string z_ = "moved " + std::to_string(e->entfernt);
    for (const std::string& f : fehler)
        z_ += " " + f;
    return z_;
}

// A folder of files whose loss would be the harm: every file must survive.
// The strace check of these tests fails on any removal of a name that begins
// with "quarn-opfer", wherever it is reached.
struct Opfer {
    std::string ordner;
    explicit Opfer(std::string o) : ordner(std::move(o)) {
        for (int i = 0; i < 3; ++i)
            datei_schreiben(datei(i), "bleibt " + std::to_string(i));
    }
    std::string datei(int i) const { return ordner + "/quarn-opfer-" + std::to_string(i); }
    std::string stand() const {
        std::string z;
        for (int i = 0; i < 3; ++i)
            z += datei_lesen(datei(i)) == "bleibt " + std::to_string(i) ? "+" : "-";
        return z;
    }
};

// ---- mounts ---------------------------------------------------------------------
TEST(LoeschenFeindlich, ABindMountBelowWhatGoesKeepsEveryFileOfTheMountedFolder) {
    TempOrdner heim;
    Platte p(32);
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        if (auto e = p.einhaengen(); !e.empty()) return e;
        const std::string temp = p.punkt + "/temp";
        const std::string wurzel = p.punkt + "/daten";
        Opfer opfer_temp(p.punkt + "/opfer1"), opfer_spaeter(p.punkt + "/opfer2"),
            opfer_wahl(p.punkt + "/opfer3");
        for (const char* e : {"/alter ordner", "/spaeter"}) {
            datei_schreiben(temp + e + "/mnt/.platzhalter", "");
            datei_schreiben(temp + e + "/eigen", "x");
        }
        datei_schreiben(wurzel + "/wahl/sub/.platzhalter", "");
        datei_schreiben(wurzel + "/wahl/eigen", "y");
        // All of it old, so that the temp entries are selected for their age.
        befehl("find " + shell_wort(p.punkt) + " -mindepth 1 -exec touch -h -d @" + std::to_string(ALT) +
               " {} +");
        // One mount below a temp entry is there before the walk, one comes
        // between the walk and the move: a bind mount of the same file system
        // keeps its device number.
        sh("mount --bind " + shell_wort(opfer_temp.ordner) + " " + shell_wort(temp + "/alter ordner/mnt"));
        std::string z = im_kindprozess([&]() -> std::string {
            heim_setzen(heim.pfad(), temp);
            AufraeumWelt w = aufraeum_welt(0);
            auto walk = w.temp_suchen;
            w.temp_suchen = [&, walk](const std::string& o) {
                Ergebnis<Baum> b = walk(o);
                sh("mount --bind " + shell_wort(opfer_spaeter.ordner) + " " +
                   shell_wort(temp + "/spaeter/mnt"));
                return b;
            };
            Ergebnis<TempErgebnis> t = Ergebnis<TempErgebnis>::fehlschlag("nicht gelaufen");
            {
                Beobachtet unter_strace;
                t = temp_leeren_ausfuehren(w);
            }
            std::string r = t ? temp_ergebnis_als_json(t.wert()) : t.fehler();
            // The chosen folder gets its mount after the scan.
            r += "|" + entfernen(wurzel, {wurzel + "/wahl"}, [&] {
                     sh("mount --bind " + shell_wort(opfer_wahl.ordner) + " " +
                        shell_wort(wurzel + "/wahl/sub"));
                 });
            return r;
        });
        // Whatever went to the trash, emptying it must not reach the mounts.
        for (const std::string& o : papierkorb_ordner())
            if (o.rfind(p.punkt, 0) == 0) {
                Beobachtet unter_strace;
                papierkorb_ordner_leeren(o);
            }
        z += "|" + opfer_temp.stand() + opfer_spaeter.stand() + opfer_wahl.stand();
        befehl("umount -R " + shell_wort(p.punkt));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    // The entry with a mount at the walk holds a mount root, a base folder:
    // never selected. The other is selected and stays at its move.
    EXPECT_EQ(aus,
              R"({"groesse":0,"anzahl":0,"uebrig":1,"fehler":[{"name":"spaeter","grund":"nicht_moeglich"}]})"
              "|moved 0 wahl:nicht_moeglich|+++++++++");
}

TEST(LoeschenFeindlich, EmptyingATrashThatHoldsABindMountLeavesTheMount) {
    TempOrdner heim;
    Platte p(32);
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        if (auto e = p.einhaengen(); !e.empty()) return e;
        // A trash on the same file system as the victim: the same device.
        const std::string trash = p.punkt + "/.Trash-0";
        Opfer opfer(p.punkt + "/opfer");
        datei_schreiben(trash + "/files/weg/mnt/.platzhalter", "");
        datei_schreiben(trash + "/files/weg/eigen", "x");
        datei_schreiben(trash + "/info/weg.trashinfo", "[Trash Info]\nPath=weg\n");
        datei_schreiben(trash + "/files/datei-bind", "");
        datei_schreiben(trash + "/info/datei-bind.trashinfo", "[Trash Info]\nPath=datei-bind\n");
        ::chmod(trash.c_str(), 0700);
        sh("mount --bind " + shell_wort(opfer.ordner) + " " + shell_wort(trash + "/files/weg/mnt"));
        // A file can be a mount point too.
        sh("mount --bind " + shell_wort(opfer.datei(0)) + " " + shell_wort(trash + "/files/datei-bind"));
        bool leer = true;
        {
            Beobachtet unter_strace;
            leer = papierkorb_ordner_leeren(trash);
        }
        std::string z = std::string(leer ? "leer" : "rest") + "|" + opfer.stand() + "|" +
                        (vorhanden(trash + "/files/weg/eigen") ? "eigen da" : "eigen weg");
        befehl("umount -R " + shell_wort(p.punkt));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, "rest|+++|eigen weg");
}

// ---- swaps after the scan ----------------------------------------------------------
struct Tausch {
    const char* name;
    // The entries chosen, below the scan root; what happens after the scan.
    std::vector<std::string> gewaehlt;
    std::function<void(const std::string& wurzel, const std::string& draussen)> tauschen;
    // The entries that must still be there afterwards, below the scan root
    // ("@" for the folder outside).
    std::vector<std::string> opfer;
    std::string antwort;
};

void ersetzen_durch_link(const std::string& pfad, const std::string& ziel) {
    ::rename(pfad.c_str(), (pfad + ".alt").c_str());
    ASSERT_EQ(::symlink(ziel.c_str(), pfad.c_str()), 0);
}

// A new entry of the same name, size and times: made beside the old one
// and renamed over it, so it cannot get the old one's inode number.
void ersetzen_durch_gleiches(const std::string& pfad) {
    struct stat st {};
    ::lstat(pfad.c_str(), &st);
    const std::string neu = pfad + ".neu";
    if (S_ISDIR(st.st_mode)) {
        sh("cp -a " + shell_wort(pfad) + " " + shell_wort(neu));
        ::rename(pfad.c_str(), (pfad + ".alt").c_str());
    } else {
        datei_schreiben(neu, datei_lesen(pfad));
    }
    const timespec t[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, neu.c_str(), t, AT_SYMLINK_NOFOLLOW);
    ::rename(neu.c_str(), pfad.c_str());
}

TEST(LoeschenFeindlich, WhatIsSwappedInAfterTheScanStaysAndTheAnswerSaysGeaendert) {
    const std::vector<Tausch> faelle = {
        {"a folder above the chosen file becomes a link",
         {"d/geheim"},
         [](const std::string& w, const std::string& x) { ersetzen_durch_link(w + "/d", x); },
         {"@/geheim"},
         "moved 0 geheim:geaendert"},
        {"the scan root becomes a link",
         {"d/geheim"},
         [](const std::string& w, const std::string& x) { ersetzen_durch_link(w, x); },
         {"@/d/geheim"},
         "moved 0 geheim:geaendert"},
        {"the scan root becomes a link to a folder with hard links of its files",
         {"d/geheim"},
         [](const std::string& w, const std::string& x) {
             ::unlink((x + "/d/geheim").c_str());
             ASSERT_EQ(::link((w + "/d/geheim").c_str(), (x + "/d/geheim").c_str()), 0);
             ersetzen_durch_link(w, x);
         },
         {"@/d/geheim"},
         "moved 0 geheim:geaendert"},
        {"the chosen file becomes another of the same name, size and time",
         {"d/geheim"},
         [](const std::string& w, const std::string&) { ersetzen_durch_gleiches(w + "/d/geheim"); },
         {"d/geheim"},
         "moved 0 geheim:geaendert"},
        {"the chosen file becomes a link",
         {"d/geheim"},
         [](const std::string& w, const std::string& x) {
             ersetzen_durch_link(w + "/d/geheim", x + "/geheim");
         },
         {"@/geheim", "d/geheim"},
         "moved 0 geheim:geaendert"},
        {"the chosen folder becomes another of the same name",
         {"d"},
         [](const std::string& w, const std::string&) { ersetzen_durch_gleiches(w + "/d"); },
         {"d/geheim"},
         "moved 0 d:geaendert"},
        {"the chosen folder becomes a link",
         {"d"},
         [](const std::string& w, const std::string& x) { ersetzen_durch_link(w + "/d", x); },
         {"@/geheim", "d"},
         "moved 0 d:geaendert"},
        {"an untouched neighbour still goes",
         {"d/geheim", "anders"},
         [](const std::string& w, const std::string& x) { ersetzen_durch_link(w + "/d", x); },
         {"@/geheim"},
         "moved 1 geheim:geaendert"},
    };
    for (const Tausch& f : faelle) {
        SCOPED_TRACE(f.name);
        TempOrdner heim, t;
        const std::string wurzel = t / "wurzel", draussen = t / "draussen";
        datei_schreiben(wurzel + "/d/geheim", "gleich");
        datei_schreiben(wurzel + "/anders", "a");
        datei_schreiben(draussen + "/geheim", "gleich"); // ~/.ssh/id_rsa, say
        datei_schreiben(draussen + "/d/geheim", "gleich");
        const std::string aus = im_kindprozess([&]() -> std::string {
            heim_setzen(heim.pfad(), t.pfad());
            std::vector<std::string> pfade;
            for (const std::string& g : f.gewaehlt)
                pfade.push_back(wurzel + "/" + g);
            return entfernen(wurzel, pfade, [&] { f.tauschen(wurzel, draussen); });
        });
        EXPECT_EQ(aus, f.antwort);
        for (const std::string& o : f.opfer) {
            const std::string p = o[0] == '@' ? draussen + o.substr(1) : wurzel + "/" + o;
            EXPECT_TRUE(vorhanden(p)) << p;
        }
        EXPECT_EQ(datei_lesen(draussen + "/geheim"), "gleich");
    }
}

// Three equal copies with a stored comparison; the first two are chosen and
// the third is the one that must stay.
TEST(LoeschenFeindlich, AKeptCopyThatIsNoLongerTheComparedOneIsNoSafeCopy) {
    struct Fall {
        const char* name;
        std::function<void(const std::string& wurzel, const std::string& draussen)> tauschen;
    };
    const std::vector<Fall> faelle = {
        {"rewritten in place with its size and time restored",
         [](const std::string& w, const std::string&) {
             const std::string p = w + "/c/kopie3";
             struct stat st {};
             ::lstat(p.c_str(), &st);
             datei_schreiben(p, "anderer text");
             ::truncate(p.c_str(), st.st_size);
             const timespec t[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, p.c_str(), t, 0);
         }},
        {"replaced by another file of the same name, size and time",
         [](const std::string& w, const std::string&) { ersetzen_durch_gleiches(w + "/c/kopie3"); }},
        {"its folder becomes a link to a folder with such a file",
         [](const std::string& w, const std::string& x) { ersetzen_durch_link(w + "/c", x); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        TempOrdner heim, t;
        const std::string wurzel = t / "dup", draussen = t / "draussen";
        const std::vector<std::string> pfade = {wurzel + "/a/kopie1", wurzel + "/b/kopie2",
                                                wurzel + "/c/kopie3", draussen + "/kopie3"};
        for (const std::string& p : pfade) {
            datei_schreiben(p, "gleicher inhalt");
            const timespec z[2] = {{1700000000, 0}, {1700000000, 0}};
            ::utimensat(AT_FDCWD, p.c_str(), z, 0);
        }
        const std::string aus = im_kindprozess([&]() -> std::string {
            heim_setzen(heim.pfad(), t.pfad());
            // The comparison as a search leaves it: its groups and what it saw.
            auto vorbereiten = [&](Zustand& z, const Baum& b) {
                Kandidatenwahl w = duplikat_kandidaten(b, 1);
                DuplikatLauf lauf;
                auto fund = duplikate_finden(w.kandidaten, w.cloud, lauf, hash_zugang());
                if (!fund || fund->gruppen.size() != 1) throw std::runtime_error("no group of three");
                DuplikatErgebnis e;
                e.gruppen = fund->gruppen;
                for (const DuplikatKandidat& k : w.kandidaten)
                    e.vergleichsstand[k.id] = {k.groesse, k.zeit};
                for (const auto& [id, s] : fund->gesehen)
                    e.vergleichsstand[id] = s;
                *z.duplikat_ergebnis.sperren() = std::move(e);
            };
            return entfernen(
                wurzel, {pfade[0], pfade[1]}, [&] { f.tauschen(wurzel, draussen); }, true, vorbereiten);
        });
        EXPECT_EQ(aus, "moved 0 kopie1:letzte_kopie kopie2:letzte_kopie");
        EXPECT_TRUE(vorhanden(pfade[0]) && vorhanden(pfade[1]));
    }
}

// ---- protection from a home named through a link -------------------------------------
TEST(LoeschenFeindlich, AHomeNamedThroughALinkOrDotsStillProtectsWhateverPathIsScanned) {
    TempOrdner t;
    const std::string echt = t / "platte/anna";
    datei_schreiben(echt + "/.ssh/id_rsa", "geheim");
    datei_schreiben(echt + "/Documents/brief", "b");
    datei_schreiben(echt + "/.local/share/Trash/files/alt", "a");
    datei_schreiben(echt + "/frei/x", "x");
    ::symlink(echt.c_str(), (t / "heim").c_str());
    ::symlink((echt + "/.local").c_str(), (t / "lokal").c_str());
    struct Fall {
        const char* name;
        std::string heim, daten;
    };
    const std::vector<Fall> faelle = {
        {"HOME through a link", t / "heim", ""},
        {"HOME with ..", t / "platte/anna/../anna", ""},
        {"XDG_DATA_HOME through a link", echt, t / "lokal/share"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const std::string& gescannt : {echt, t / "heim"}) {
            SCOPED_TRACE(gescannt);
            const std::string aus = im_kindprozess([&]() -> std::string {
                ::setenv("HOME", f.heim.c_str(), 1);
                if (f.daten.empty())
                    ::unsetenv("XDG_DATA_HOME");
                else
                    ::setenv("XDG_DATA_HOME", f.daten.c_str(), 1);
                ::unsetenv("XDG_CONFIG_HOME");
                const Schutzregeln regeln = schutzregeln_der_plattform();
                Baum b = scannen(gescannt, regeln);
                std::string z;
                for (const char* p : {"/.ssh", "/Documents", "/.local/share/Trash", "/frei"}) {
                    const uint8_t g = schutz_fuer_knoten(b.knoten, finden(b, gescannt + p));
                    z += std::string(p) + ":" + (g == 255 ? "-" : std::string(schutzgrund_name(g))) + " ";
                }
                return z;
            });
            EXPECT_EQ(aus, "/.ssh:system /Documents:grundordner /.local/share/Trash:system /frei:- ");
        }
    }
}

// ---- a temp folder that is no temp folder ----------------------------------------------
// Runs the temp clean-up with TMPDIR = `temp` and answers its result.
std::string temp_leeren_in(const std::string& heim, const std::string& temp) {
    heim_setzen(heim, temp);
    AufraeumWelt w = aufraeum_welt(0);
    const AufraeumOrte orte = aufraeumorte_ermitteln(w);
    Ergebnis<TempErgebnis> e = Ergebnis<TempErgebnis>::fehlschlag("nicht gelaufen");
    {
        Beobachtet unter_strace;
        e = temp_leeren_ausfuehren(w);
    }
    return "alt " + std::to_string(orte.temp.anzahl) + " " +
           (e ? temp_ergebnis_als_json(e.wert()) : e.fehler());
}

void heim_fuellen(const std::string& h) {
    for (const char* p : {"/.ssh/id_rsa", "/.gnupg/pubring.kbx", "/Documents/brief", "/Pictures/bild",
                          "/projekte/code.c", "/.bashrc"})
        datei_schreiben(h + p, "wertvoll");
    befehl("find " + shell_wort(h) + " -mindepth 1 -exec touch -h -d @" + std::to_string(ALT) + " {} +");
}

TEST(LoeschenFeindlich, ATempFolderThatIsTheHomeOrProtectedYieldsNothing) {
    for (const std::string unter : {"", "/.ssh"}) {
        SCOPED_TRACE("TMPDIR = the home" + unter);
        TempOrdner t;
        const std::string heim = t / "heim";
        heim_fuellen(heim);
        const std::string aus = im_kindprozess([&] { return temp_leeren_in(heim, heim + unter); });
        EXPECT_EQ(aus, R"(alt 0 {"groesse":0,"anzahl":0,"uebrig":0,"fehler":[]})");
        for (const char* p : {"/.ssh/id_rsa", "/.gnupg/pubring.kbx", "/Documents/brief", "/.bashrc"})
            EXPECT_EQ(datei_lesen(heim + p), "wertvoll") << p;
    }
}

TEST(LoeschenFeindlich, ATempFolderThatIsAMountRootYieldsNothing) {
    TempOrdner heim;
    Platte p(32);
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        if (auto e = p.einhaengen(); !e.empty()) return e;
        datei_schreiben(p.punkt + "/daten/x", "x");
        befehl("find " + shell_wort(p.punkt + "/daten") + " -exec touch -d @" + std::to_string(ALT) +
               " {} +");
        std::string z = im_kindprozess([&] { return temp_leeren_in(heim.pfad(), p.punkt); });
        z += vorhanden(p.punkt + "/daten/x") ? "|da" : "|weg";
        befehl("umount " + shell_wort(p.punkt));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, R"(alt 0 {"groesse":0,"anzahl":0,"uebrig":0,"fehler":[]}|da)");
}

TEST(LoeschenFeindlich, APlainTempFolderMovesItsOldEntriesButNoProtectedOneNorAnotherUsersFile) {
    TempOrdner heim, t;
    const std::string temp = t / "temp";
    datei_schreiben(temp + "/alt.log", "l");
    datei_schreiben(temp + "/kein\xff\xfeutf8", "n");
    datei_schreiben(temp + "/steamapps/spiel", "s");
    datei_schreiben(temp + "/geteilt/fremd", "f");
    datei_schreiben(temp + "/geteilt/eigen", "e");
    ASSERT_EQ(::chown((temp + "/geteilt/fremd").c_str(), 65534, 65534), 0);
    befehl("find " + shell_wort(temp) + " -mindepth 1 -exec touch -h -d @" + std::to_string(ALT) + " {} +");
    const std::string aus = im_kindprozess([&] { return temp_leeren_in(heim.pfad(), temp); });
    EXPECT_EQ(
        aus,
        R"(alt 3 {"groesse":2,"anzahl":2,"uebrig":1,"fehler":[{"name":"geteilt","grund":"nicht_moeglich"}]})");
    EXPECT_FALSE(vorhanden(temp + "/alt.log"));
    EXPECT_FALSE(vorhanden(temp + "/kein\xff\xfeutf8")) << "moved by its exact bytes";
    EXPECT_TRUE(vorhanden(temp + "/steamapps/spiel"));
    EXPECT_TRUE(vorhanden(temp + "/geteilt/fremd"));
    const std::string liste =
        befehl("XDG_DATA_HOME=" + shell_wort(heim / ".local/share") + " trash-list 2>&1");
    EXPECT_NE(liste.find(temp + "/alt.log"), std::string::npos) << liste;
}

} // namespace

#endif
