// The trash on Linux: the check, the move and the emptying against real
// folders, with trash-cli as the oracle. Every move runs in a child process
// that first points HOME and XDG_DATA_HOME at a temporary home, so no real
// trash is ever touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "hilfen/beobachtung.hpp"
#include "hilfen/hilfen.hpp"
#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/linux/papierkorb.hpp"
#include "plattform/plattform.hpp"

namespace {

struct Heim {
    TempOrdner t;
    std::string heim = t / "heim";
    std::string daten = heim + "/.local/share";
    Heim() {
        ordner_anlegen(daten);
        // Reachable for the tests that run as nobody.
        ::chmod(t.pfad().c_str(), 0755);
        befehl("chmod -R 0755 " + shell_wort(heim));
    }
    void setzen() const {
        ::setenv("HOME", heim.c_str(), 1);
        ::setenv("XDG_DATA_HOME", daten.c_str(), 1);
    }
    std::string env() const {
        return "env HOME=" + shell_wort(heim) + " XDG_DATA_HOME=" + shell_wort(daten) + " ";
    }
};

std::string name_von(const std::string& p) {
    return p.substr(p.find_last_of('/') + 1);
}

// A move of entries of `wurzel` as a scan of it would order it: the root's
// identity and each entry's as they are now.
Verschiebeauftrag auftrag_in(const std::string& wurzel, const std::vector<std::string>& namen) {
    Verschiebeauftrag a;
    struct stat st {};
    ::stat(wurzel.c_str(), &st);
    a.wurzel = {bytes_zu_utf16(wurzel), st.st_dev, st.st_ino, false};
    for (const std::string& n : namen) {
        PapierkorbAuftrag e;
        e.pfad = bytes_zu_utf16(wurzel + "/" + n);
        e.relativ = bytes_zu_utf16(n);
        struct stat es {};
        if (::lstat((wurzel + "/" + n).c_str(), &es) == 0) {
            e.kennung = es.st_ino;
            e.ordner = S_ISDIR(es.st_mode);
        }
        a.eintraege.push_back(std::move(e));
    }
    return a;
}

PapierkorbErgebnis verschieben(const std::string& pfad) {
    const std::size_t s = pfad.find_last_of('/');
    return papierkorb_verschieben(auftrag_in(pfad.substr(0, s), {pfad.substr(s + 1)}), 0);
}

// The check's verdict, where the lookup puts the entry, and the real move:
// "<reason or ->|<weg or da>|<trash folder or ->".
std::string pruefen_und_verschieben(const std::string& pfad) {
    const std::u16string p = bytes_zu_utf16(pfad);
    Beobachtet b;
    auto grund = papierkorb_pruefer()->grund(p, 1);
    auto ort = papierkorb_fuer(pfad);
    auto e = verschieben(pfad);
    std::string z = std::string(grund ? *grund : "-") + "|" + (e.weg.at(0) ? "weg" : "da") + "|" +
                    (ort ? ort->ordner : "-");
    // Where it went: exactly the folder the lookup named.
    if (e.weg[0] && ort && !vorhanden(ort->ordner + "/files/" + name_von(pfad)))
        z += "|nicht im erwarteten Papierkorb";
    return z;
}

void einig(const std::string& aus, const std::string& erwarteter_grund) {
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    std::vector<std::string> teile;
    std::stringstream s(aus);
    for (std::string t; std::getline(s, t, '|');)
        teile.push_back(t);
    ASSERT_GE(teile.size(), 3u) << aus;
    EXPECT_EQ(teile[0], erwarteter_grund) << aus;
    // The check and the move agree: allowed exactly when it moved.
    EXPECT_EQ(teile[0] == "-", teile[1] == "weg") << aus;
    EXPECT_EQ(teile.size(), 3u) << aus;
}

// ---- the home trash ---------------------------------------------------------------
// A trash-info Path= value decoded from its percent escapes.
std::string prozent_decodieren(const std::string& s) {
    std::string z;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            z.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            z.push_back(s[i]);
        }
    }
    return z;
}

// The original paths the trash records, from every info file of a trash.
std::vector<std::string> urspruenge(const std::string& trash) {
    std::vector<std::string> z;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator(trash + "/info", ec)) {
        std::string text = datei_lesen(d.path().string());
        auto a = text.find("\nPath=");
        if (a == std::string::npos) continue;
        a += 6;
        z.push_back(prozent_decodieren(text.substr(a, text.find('\n', a) - a)));
    }
    return z;
}

// The display form trash-cli prints: invalid UTF-8 shown as U+FFFD.
std::string anzeige(const std::string& bytes) {
    return utf16_zu_text(bytes_zu_utf16(bytes));
}

// Restores the entry whose listed path is `pfad` with trash-restore, run in
// its folder; false when trash-restore does not list it.
bool wiederherstellen(const Heim& h, const std::string& pfad) {
    const std::string ordner = pfad.substr(0, pfad.find_last_of('/'));
    const std::string vorne = "cd " + shell_wort(ordner) + " && " + h.env();
    const std::string liste = befehl(vorne + "trash-restore < /dev/null 2>&1");
    // Entries begin with "   N yyyy-mm-dd hh:mm:ss "; a newline in a name
    // continues the entry on the next line.
    std::regex kopf(R"((^|\n) +(\d+) \d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
    struct Eintrag {
        std::string nummer;
        std::size_t anfang, kopf; // where its path begins, where its header begins
    };
    std::vector<Eintrag> eintraege;
    for (std::sregex_iterator it(liste.begin(), liste.end(), kopf), ende; it != ende; ++it)
        eintraege.push_back({(*it)[2].str(), static_cast<std::size_t>(it->position() + it->length()),
                             static_cast<std::size_t>(it->position())});
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
        const std::size_t bis =
            i + 1 < eintraege.size() ? eintraege[i + 1].kopf : liste.find("\nWhat file", eintraege[i].anfang);
        const std::string gelistet = liste.substr(eintraege[i].anfang, bis - eintraege[i].anfang);
        if (gelistet != anzeige(pfad)) continue;
        befehl(vorne + "sh -c 'echo " + eintraege[i].nummer + " | trash-restore' > /dev/null 2>&1");
        return true;
    }
    return false;
}

TEST(PapierkorbLinux, HomeTrashKeepsExactOriginalPathsAndRestoresThem) {
    Heim h;
    TempOrdner t;
    const std::vector<std::string> namen = {"mit leerzeichen.txt", "100%ig", "neue\nzeile",
                                            "kein\xff\xfeutf8", "ordner mit inhalt"};
    std::vector<std::string> pfade;
    for (const std::string& n : namen) {
        pfade.push_back(t / n);
        if (n.rfind("ordner", 0) == 0)
            datei_schreiben(t / n + "/innen", "inhalt von " + n);
        else
            datei_schreiben(t / n, "inhalt von " + n);
    }
    const std::string aus = im_kindprozess([&] {
        h.setzen();
        std::string z;
        for (const std::string& p : pfade)
            z += pruefen_und_verschieben(p) + "\n";
        return z;
    });
    std::stringstream zeilen(aus);
    for (std::string z; std::getline(zeilen, z);)
        if (z.find('|') != std::string::npos) {
            SCOPED_TRACE(z);
            EXPECT_EQ(z.substr(0, 6), "-|weg|");
        }
    const std::string trash = h.daten + "/Trash";
    auto ur = urspruenge(trash);
    std::sort(ur.begin(), ur.end());
    auto soll = pfade;
    std::sort(soll.begin(), soll.end());
    EXPECT_EQ(ur, soll) << "the info files record every exact original path";
    const std::string liste = befehl(h.env() + "trash-list");
    for (const std::string& p : pfade) {
        EXPECT_FALSE(vorhanden(p)) << p;
        EXPECT_NE(liste.find(anzeige(p)), std::string::npos) << "trash-list misses " << p;
    }
    for (const std::string& p : pfade) {
        ASSERT_TRUE(wiederherstellen(h, p)) << p;
        const bool ordner = name_von(p).rfind("ordner", 0) == 0;
        // trash-cli 0.17 decodes the recorded path as UTF-8 and writes a name
        // that is not UTF-8 back with U+FFFD in it; that the trash recorded the
        // exact bytes is shown by the info files above.
        const std::string zurueck = ist_utf8(p) ? p : anzeige(p);
        EXPECT_EQ(datei_lesen(ordner ? zurueck + "/innen" : zurueck), "inhalt von " + name_von(p))
            << "back byte for byte: " << p;
    }
    EXPECT_EQ(befehl(h.env() + "trash-list"), "");
}

TEST(PapierkorbLinux, AScanThroughALinkRecordsThePathTheEntryReallyHad) {
    Heim h;
    TempOrdner t;
    datei_schreiben(t / "echt/datei", "x");
    ::symlink((t / "echt").c_str(), (t / "verweis").c_str());
    const std::string aus = im_kindprozess([&] {
        h.setzen();
        Beobachtet b;
        auto e = papierkorb_verschieben(auftrag_in(t / "verweis", {"datei"}), 0);
        return std::string(e.weg.at(0) ? "weg" : "da");
    });
    EXPECT_EQ(aus, "weg");
    EXPECT_EQ(urspruenge(h.daten + "/Trash"), std::vector<std::string>{t / "echt/datei"});
}

TEST(PapierkorbLinux, AnEntryThatIsGoneAlreadyCountsAsMovedAndAMissingFolderOnTheWayToo) {
    Heim h;
    TempOrdner t;
    datei_schreiben(t / "datei", "x");
    const std::string aus = im_kindprozess([&] {
        h.setzen();
        Beobachtet b;
        auto e = papierkorb_verschieben(auftrag_in(t.pfad(), {"fehlt", "datei/unter"}), 0);
        return std::to_string(e.weg.at(0)) + std::to_string(e.weg.at(1));
    });
    // ENOENT and ENOTDIR: nothing is there any more.
    EXPECT_EQ(aus, "11");
}

TEST(PapierkorbLinux, AnEntryThatCannotMoveIsNotCountedAsMovedAndItsCauseIsTold) {
    struct Fall {
        const char* name;
        bool nobodys_heim; // nobody has a trash of its own
        std::string eintrag;
        bool als_nobody;
        const char* aus;
    };
    const std::vector<Fall> faelle = {
        {"its folder may not be written", true, "gesperrt/datei", true, "da zugriff"},
        {"no trash can be made", false, "offen/datei", true, "da kein_papierkorb"},
        {"a name too long for its info file", false, "offen/" + std::string(250, 'n'), false,
         "da name_zu_lang"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Heim h;
        TempOrdner t;
        if (f.nobodys_heim) befehl("chown -R 65534 " + shell_wort(h.heim));
        datei_schreiben(t / f.eintrag, "x");
        ::chmod((t / "gesperrt").c_str(), 0555);
        ::chmod(t.pfad().c_str(), 0755);
        befehl("chmod 0777 " + shell_wort(t / "offen"));
        const std::string pfad = t / f.eintrag;
        auto ablauf = [&] {
            h.setzen();
            Beobachtet b;
            auto e = verschieben(pfad);
            return std::string(e.weg.at(0) ? "weg" : "da") + " " + std::string(e.grund.at(0));
        };
        const std::string aus = f.als_nobody ? als_nobody(ablauf) : im_kindprozess(ablauf);
        if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
        EXPECT_EQ(aus, f.aus);
        EXPECT_TRUE(vorhanden(pfad));
        EXPECT_EQ(befehl("ls -A " + shell_wort(h.daten + "/Trash/info") + " 2>/dev/null"), "")
            << "no info file is left behind";
    }
}

// ---- other file systems in private mount namespaces ------------------------------
struct Einhaengefall {
    const char* name;
    std::string vorbereiten; // shell commands in the mounted top folder
    bool als_nobody;
    const char* grund;      // expected verdict, "-" for allowed
    const char* papierkorb; // expected trash folder below the top, "" for none
};

TEST(PapierkorbLinux, OtherFileSystemsCheckAndMoveAgree) {
    const std::vector<Einhaengefall> faelle = {
        {"a writable top folder gets its own trash", "", false, "-", ".Trash-0"},
        {"a sticky shared trash", "mkdir -m 1777 .Trash", false, "-", ".Trash/0"},
        {"a shared trash that is not sticky falls back", "mkdir -m 0777 .Trash", false, "-", ".Trash-0"},
        {"a shared trash that is a link falls back", "mkdir -m 1777 echt && ln -s echt .Trash", false, "-",
         ".Trash-0"},
        {"a user folder in the shared trash that is a link falls back",
         "mkdir -m 1777 .Trash && mkdir anders && ln -s ../anders .Trash/0", false, "-", ".Trash-0"},
        {"an own trash that is a link is refused", "mkdir anders && ln -s anders .Trash-0", false,
         "kein_papierkorb", ""},
        {"an own trash of another user is refused", "mkdir .Trash-0 && chown 65534 .Trash-0", false,
         "kein_papierkorb", ""},
        {"a top folder nobody may not write to", "chmod 0755 . && chown 65534 eintrag", true,
         "kein_papierkorb", ""},
        {"a shared trash nobody may not write to falls back to the own one",
         "chmod 0777 . && mkdir -m 1755 .Trash && chown 65534 eintrag", true, "-", ".Trash-65534"},
    };
    for (const Einhaengefall& f : faelle) {
        SCOPED_TRACE(f.name);
        Heim h;
        Platte p;
        const std::string eintrag = p.punkt + "/eintrag";
        const std::string aus = im_mount_namensraum([&]() -> std::string {
            if (auto e = p.einhaengen(); !e.empty()) return e;
            befehl("cd " + shell_wort(p.punkt) + " && echo inhalt > eintrag && " +
                   (f.vorbereiten.empty() ? "true" : f.vorbereiten));
            auto ablauf = [&] {
                h.setzen();
                return pruefen_und_verschieben(eintrag);
            };
            std::string z = f.als_nobody ? als_nobody(ablauf) : im_kindprozess(ablauf);
            // What the info file names: a trash at a top folder names its
            // entries relative to it.
            if (*f.papierkorb)
                for (const std::string& u : urspruenge(p.punkt + "/" + f.papierkorb))
                    z += "#" + u;
            // Where the entry is now, while the file system is still there.
            z += "|" + std::string(vorhanden(eintrag) ? "da" : "weg");
            befehl("umount " + shell_wort(p.punkt));
            return z;
        });
        if (aus.rfind("skip:", 0) == 0) {
            GTEST_SKIP() << aus;
        }
        const std::size_t raute = aus.find('#');
        EXPECT_EQ(raute == std::string::npos ? "" : aus.substr(raute + 1, aus.rfind('|') - raute - 1),
                  std::string(f.grund) == "-" ? "eintrag" : "")
            << aus;
        const std::string ohne_ende = aus.substr(0, std::min(aus.rfind('|'), raute));
        einig(ohne_ende, f.grund);
        const std::string ort = std::string(f.papierkorb).empty() ? "-" : p.punkt + "/" + f.papierkorb;
        EXPECT_NE(ohne_ende.find("|" + ort), std::string::npos) << aus;
        EXPECT_EQ(aus.substr(aus.rfind('|') + 1), std::string(f.grund) == "-" ? "weg" : "da") << aus;
    }
}

TEST(PapierkorbLinux, ABindMountOfTheHomesFileSystemHasATrashOfItsOwn) {
    // Same device as the home, another mount: a rename into the home trash
    // would fail across the mounts, so the bind mount's own top folder holds
    // the trash, and the check says what the move then does.
    Heim h;
    TempOrdner t;
    datei_schreiben(t / "quelle/eintrag", "x");
    ordner_anlegen(t / "blick");
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        int st = 0;
        const std::string m =
            befehl("mount --bind " + shell_wort(t / "quelle") + " " + shell_wort(t / "blick") + " 2>&1", &st);
        if (st != 0) return "skip: mounting refused: " + m;
        std::string z = im_kindprozess([&] {
            h.setzen();
            return pruefen_und_verschieben(t / "blick/eintrag");
        });
        befehl("umount " + shell_wort(t / "blick"));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    einig(aus, "-");
    EXPECT_EQ(aus, "-|weg|" + t / "blick/.Trash-0");
}

TEST(PapierkorbLinux, ARamFileSystemHasNoTrash) {
    Heim h;
    Platte p;
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        if (auto e = p.einhaengen("tmpfs"); !e.empty()) return e;
        datei_schreiben(p.punkt + "/eintrag", "x");
        return im_kindprozess([&] {
            h.setzen();
            auto g = papierkorb_pruefer()->grund(bytes_zu_utf16(p.punkt + "/eintrag"), 1);
            // The move follows the check: a trash could be made here.
            auto e = verschieben(p.punkt + "/eintrag");
            return std::string(g ? *g : "-") +
                   (auf_fester_einhaengung(p.punkt + "/eintrag") ? " fest" : " nicht fest") +
                   (e.weg.at(0) ? " weg" : " da") +
                   (vorhanden(p.punkt + "/.Trash-0") ? " trash gemacht" : "");
        });
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, "kein_papierkorb nicht fest da");
}

TEST(PapierkorbLinux, AMoveAcrossDevicesLeavesTheEntryAndCopiesNothing) {
    // The home's data folder lies on another file system: the entry is in
    // the home's mount, whose trash is the home trash, and a rename there
    // cannot work. Both the check and the move leave the entry, and the move
    // copies nothing.
    Heim h;
    Platte p;
    TempOrdner t;
    const std::string eintrag = t / "bleibt";
    datei_schreiben(eintrag, "inhalt");
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        int st = 0;
        std::string m =
            befehl("mount -o loop " + shell_wort(p.bild) + " " + shell_wort(h.daten) + " 2>&1", &st);
        if (st != 0) return "skip: mounting refused: " + m;
        std::string z = im_kindprozess([&] {
            h.setzen();
            return pruefen_und_verschieben(eintrag);
        });
        z += "|" + befehl("find " + shell_wort(h.daten) + " -type f | wc -l");
        befehl("umount " + shell_wort(h.daten));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus.substr(0, aus.find('|', aus.find('|') + 1)), "kein_papierkorb|da") << aus;
    EXPECT_EQ(aus.substr(aus.rfind('|') + 1), "0\n") << "no copy and no info file left in the trash: " << aus;
    EXPECT_EQ(datei_lesen(eintrag), "inhalt");
}

// ---- emptying ------------------------------------------------------------------------
TEST(PapierkorbLinux, EmptyingRemovesWhatTrashPutPutThereAndNothingALinkPointsTo) {
    Heim h;
    TempOrdner t;
    TempOrdner draussen;
    datei_schreiben(draussen / "ziel/wichtig", "bleibt");
    datei_schreiben(t / "a", "1");
    datei_schreiben(t / "ordner/b", "2");
    ::symlink((draussen / "ziel").c_str(), (t / "verweis").c_str());
    befehl(h.env() + "trash-put " + shell_wort(t / "a") + " " + shell_wort(t / "ordner") + " " +
           shell_wort(t / "verweis"));
    ASSERT_NE(befehl(h.env() + "trash-list"), "");
    const std::string trash = h.daten + "/Trash";
    // A link inside a trashed folder, too.
    ::symlink((draussen / "ziel").c_str(), (trash + "/files/ordner/innen").c_str());
    {
        Beobachtet b;
        EXPECT_TRUE(papierkorb_ordner_leeren(trash));
    }
    EXPECT_EQ(befehl(h.env() + "trash-list"), "");
    EXPECT_EQ(befehl("ls -A " + shell_wort(trash + "/files") + " " + shell_wort(trash + "/info")),
              trash + "/files:\n\n" + trash + "/info:\n");
    EXPECT_EQ(datei_lesen(draussen / "ziel/wichtig"), "bleibt");
}

TEST(PapierkorbLinux, ATrashFolderThatIsALinkIsNeitherListedNorEmptied) {
    Heim h;
    TempOrdner woanders;
    datei_schreiben(woanders / "files/wichtig", "bleibt");
    ordner_anlegen(woanders / "info");
    ::symlink(woanders.pfad().c_str(), (h.daten + "/Trash").c_str());
    {
        Beobachtet b;
        EXPECT_FALSE(papierkorb_ordner_leeren(h.daten + "/Trash"));
    }
    const std::string aus = im_kindprozess([&] {
        h.setzen();
        std::string z;
        for (const std::string& o : papierkorb_ordner())
            z += o + "\n";
        return z;
    });
    EXPECT_EQ(aus.find(h.daten), std::string::npos) << aus;
    EXPECT_EQ(datei_lesen(woanders / "files/wichtig"), "bleibt");
}

TEST(PapierkorbLinux, TheTrashFoldersOfAMountAreOnlyRealOnesOfThisUser) {
    Heim h;
    Platte p;
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        if (auto e = p.einhaengen(); !e.empty()) return e;
        befehl("cd " + shell_wort(p.punkt) +
               " && mkdir -m 1777 .Trash && mkdir .Trash/0 && mkdir .Trash-0 && mkdir -p zweite/.Trash"
               " && mkdir anders && ln -s ../anders .Trash/65534 && ln -s anders .Trash-65534");
        std::string z = im_kindprozess([&] {
            h.setzen();
            std::string t;
            for (const std::string& o : papierkorb_ordner())
                if (o.rfind(p.punkt, 0) == 0) t += o.substr(p.punkt.size()) + "\n";
            return t;
        });
        // As nobody: the shared trash's folder and the own trash are links.
        z += "|" + als_nobody([&] {
                 h.setzen();
                 std::string t;
                 for (const std::string& o : papierkorb_ordner())
                     if (o.rfind(p.punkt, 0) == 0) t += o.substr(p.punkt.size()) + "\n";
                 return t;
             });
        // Not sticky: no user folder below it counts.
        befehl("chmod 0777 " + shell_wort(p.punkt + "/.Trash"));
        z += "|" + im_kindprozess([&] {
                 h.setzen();
                 std::string t;
                 for (const std::string& o : papierkorb_ordner())
                     if (o.rfind(p.punkt, 0) == 0) t += o.substr(p.punkt.size()) + "\n";
                 return t;
             });
        befehl("umount " + shell_wort(p.punkt));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, "/.Trash/0\n/.Trash-0\n||/.Trash-0\n");
}

TEST(PapierkorbLinux, EmptyingStaysOnItsDevice) {
    Heim h;
    Platte p;
    const std::string trash = h.daten + "/Trash";
    datei_schreiben(trash + "/files/x", "1");
    ordner_anlegen(trash + "/files/fremd");
    ordner_anlegen(trash + "/info");
    const std::string aus = im_mount_namensraum([&]() -> std::string {
        int st = 0;
        std::string m = befehl(
            "mount -o loop " + shell_wort(p.bild) + " " + shell_wort(trash + "/files/fremd") + " 2>&1", &st);
        if (st != 0) return "skip: mounting refused: " + m;
        datei_schreiben(trash + "/files/fremd/auf_anderem_geraet", "bleibt");
        bool ok = false;
        {
            Beobachtet b;
            ok = papierkorb_ordner_leeren(trash);
        }
        std::string z = std::string(ok ? "leer" : "rest") + "|" +
                        datei_lesen(trash + "/files/fremd/auf_anderem_geraet") + "|" +
                        (vorhanden(trash + "/files/x") ? "x da" : "x weg");
        befehl("umount " + shell_wort(trash + "/files/fremd"));
        return z;
    });
    if (aus.rfind("skip:", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, "rest|bleibt|x weg");
}

TEST(PapierkorbLinux, TheMountOfAPathIsFoundByWholeNames) {
    const Einhaengestand s(mountinfo_lesen("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                           "2 1 0:50 / /mnt/a rw - nfs server:/x rw\n"
                                           "3 1 0:51 / /mnt/b rw - nfs server:/y rw\n"
                                           "4 3 8:1 /z /mnt/b rw - ext4 /dev/sda1 rw\n"));
    struct Fall {
        const char* pfad;
        uint64_t id;
    };
    for (Fall f : {Fall{"/mnt/ab/x", 1}, Fall{"/mnt/ab", 1}, Fall{"/mnt/a", 2}, Fall{"/mnt/a/x", 2},
                   Fall{"/mnt", 1}, Fall{"/mnt/b/x", 4}}) {
        SCOPED_TRACE(f.pfad);
        const Einhaengung* e = s.nach_pfad(f.pfad);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->id, f.id);
    }
    EXPECT_FALSE(s.fest(*s.nach_pfad("/mnt/a/x"))) << "a network mount";
    EXPECT_EQ(s.nach_id(3)->ziel, "/mnt/b");
}

TEST(PapierkorbLinux, TheInfoFileNamesThePathByItsBytes) {
    EXPECT_EQ(trashinfo_pfad("/home/a b/100%/x~y_z-1.txt"), "/home/a%20b/100%25/x~y_z-1.txt");
    EXPECT_EQ(trashinfo_pfad("/kein\xff\n\xc3\xa4"), "/kein%FF%0A%C3%A4");
}

} // namespace
