// The fast-mode choice and its fallbacks in the scan worker, with the drive
// list, the raw read and the helper replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "anwendung/schnellmodus.hpp"
#include "anwendung/suchlauf.hpp"
#include "attrappe.hpp"
#include "hilfen/hilfen.hpp"
#include "mft/helfer.hpp"
#ifdef __linux__
#include "hilfen/ntfs_bild.hpp"
#endif

namespace {

using nlohmann::json;

// Root folder 5 with one file of 42 bytes and one folder.
MftTabelle kleine_tabelle() {
    MftTabelle t = mft_tabelle_neu(8);
    auto eintrag = [&](uint32_t i, std::u16string name, bool ordner, uint64_t groesse) {
        MftEintrag& e = t.eintraege[i];
        e.benutzt = 1;
        e.ordner = ordner;
        e.groesse = groesse;
        e.eltern = 5;
        e.name_start = static_cast<uint32_t>(t.namen.size());
        e.name_laenge = static_cast<uint16_t>(name.size());
        e.namensraum = 1;
        t.namen.insert(t.namen.end(), name.begin(), name.end());
    };
    eintrag(5, u".", true, 0);
    eintrag(6, u"datei", false, 42);
    eintrag(7, u"ordner", true, 0);
    return t;
}

// The Windows way's files, stood in for by plain files of a test folder: the
// fake helper writes them where the real one would, the scan reads and
// removes them through this object.
#ifdef _WIN32
constexpr char TRENNER = '\\';
#else
constexpr char TRENNER = '/';
#endif

class Testdateien : public Helferdateien {
  public:
    Testdateien(const std::string& ordner, uint64_t nr)
        : stamm_(ordner + TRENNER + "quarn-mft-test-" + std::to_string(nr)) {}
    ~Testdateien() override {
        stand_loeschen();
        ergebnis_loeschen();
    }
    std::string ergebnispfad() const override { return stamm_ + ".bin"; }
    std::optional<std::string> stand_lesen() const override {
        return kleine_datei_lesen(stamm_ + ".stand", 4096);
    }
    std::optional<std::vector<uint8_t>> ergebnis_lesen() const override {
        auto t = kleine_datei_lesen(stamm_ + ".bin", 1 << 20);
        if (!t) return std::nullopt;
        return std::vector<uint8_t>(t->begin(), t->end());
    }
    void stand_loeschen() override { weg(".stand"); }
    void ergebnis_loeschen() override {
        weg(".bin");
        weg(".teil");
    }

  private:
    void weg(const char* endung) {
        std::error_code f;
        std::filesystem::remove(stamm_ + endung, f);
    }
    std::string stamm_;
};

// The path with its extension replaced.
std::string endung(const std::string& bin, const char* neu) {
    return bin.substr(0, bin.rfind('.')) + neu;
}

class AnwendungSchnell : public AnwendungFixture {
  public:
    TempOrdner t;
    Schnellwerkzeug& werkzeug() { return z.werkzeug.schnell; }
    Laufwerk laufwerk;
    std::mutex m;
    int gelesen = 0, helfer = 0, gegangen = 0, listen = 0;

    void SetUp() override {
        laufwerk.pfad = t.pfad();
        laufwerk.dateisystem = "NTFS";
        laufwerk.art = "fest";
        Schnellwerkzeug& w = z.werkzeug.schnell;
        w.pfadregeln = Pfadregeln::linux;
        w.laufwerke = [this] {
            ++listen;
            return std::vector<Laufwerk>{laufwerk};
        };
        w.quelle = [](std::string_view) { return std::optional<std::string>("/dev/test"); };
        w.lesbar = [](const std::string&) { return true; };
        // The pipe's way unless a test asks for the files.
        w.dateien = [](uint64_t) { return Ergebnis<std::shared_ptr<Helferdateien>>(nullptr); };
        w.lesen = [this](const std::string&, Fortschritt&) -> Ergebnis<MftTabelle> {
            ++gelesen;
            return kleine_tabelle();
        };
        w.helfer = [this](const std::string&, const std::string&, const std::vector<std::string>&,
                          std::uintptr_t, Fortschritt&, const Helferdateien*) -> Ergebnis<Helferlauf> {
            ++helfer;
            Helferlauf l;
            l.code = 0;
            l.ergebnis = helferdatei_schreiben(kleine_tabelle());
            return l;
        };
        z.werkzeug.suchen = [this](const std::string& ziel, bool, Fortschritt&, const Schutzregeln&) {
            ++gegangen;
            return Ergebnis<Baum>(baum_neu(ziel, false));
        };
    }

    // One scan to its end: the end event and the summary.
    std::pair<json, Suchinfo> scan(bool unterordner = true, bool schnell = true, std::string ziel = "") {
        if (ziel.empty()) ziel = t.pfad();
        Ausgang an =
            senden("suchen", json{{"ziel", ziel}, {"unterordner", unterordner}, {"schnell", schnell}}.dump());
        EXPECT_TRUE(an.ok) << an.text;
        const uint64_t nr = std::stoull(an.text);
        EXPECT_TRUE(shell.warten_auf_ende(nr));
        EXPECT_TRUE(z.faeden.warten_bis_leer(FRIST));
        json ende;
        for (auto& e : shell.enden())
            if (e["nr"] == nr) ende = e;
        // A failed scan installs nothing: its summary is then the empty one.
        auto l = z.baum.lesen();
        return {ende, l ? l->info() : Suchinfo{}};
    }
};

} // namespace

TEST(GanzesLaufwerk, DrivesRootsAndMounts) {
    std::vector<Laufwerk> w = {{"C", "C:\\", "", "NTFS", "fest"}, {"D", "D:\\", "", "NTFS", "wechsel"}};
    bool wurzel = false;
    auto c = ganzes_laufwerk("c:\\", w, Pfadregeln::windows, wurzel);
    EXPECT_TRUE(wurzel);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pfad, "C:\\");
    EXPECT_FALSE(ganzes_laufwerk("E:\\", w, Pfadregeln::windows, wurzel));
    EXPECT_TRUE(wurzel) << "a root without an entry";
    EXPECT_FALSE(ganzes_laufwerk("C:\\Daten", w, Pfadregeln::windows, wurzel));
    EXPECT_FALSE(wurzel);
    std::vector<Laufwerk> l = {{"", "/mnt/ntfs", "", "NTFS", "fest"}};
    EXPECT_TRUE(ganzes_laufwerk("/mnt/ntfs", l, Pfadregeln::linux, wurzel));
    EXPECT_TRUE(wurzel);
    EXPECT_FALSE(ganzes_laufwerk("/mnt/ntfs/unter", l, Pfadregeln::linux, wurzel));
    EXPECT_FALSE(wurzel);
    EXPECT_FALSE(ganzes_laufwerk("/MNT/ntfs", l, Pfadregeln::linux, wurzel)) << "Linux paths keep their case";
}

TEST_F(AnwendungSchnell, AWholeNtfsMountIsReadThroughItsMft) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    auto [ende, info] = scan();
    EXPECT_EQ(ende, (json{{"art", "fertig"}, {"nr", 1}}));
    EXPECT_EQ(info.modus, "schnell");
    EXPECT_EQ(info.hinweis, "");
    EXPECT_EQ(gelesen, 1);
    EXPECT_EQ(gegangen, 0);
    auto b = z.baum.lesen();
    ASSERT_TRUE(b);
    EXPECT_EQ(b.wert()->knoten[0].groesse, 42u);
    EXPECT_EQ(b.wert()->knoten.size(), 3u);
    EXPECT_EQ(knoten_pfad_text(b.wert().baum(), 0), t.pfad());
}

TEST_F(AnwendungSchnell, TheChoiceAsTheEdgeListSays) {
    struct F {
        const char* name;
        bool unterordner, schnell;
        std::function<void(AnwendungSchnell&)> aendern;
        std::string modus, hinweis;
        int gelesen;
    };
    const std::vector<F> faelle = {
        {"without subfolders: no fast mode, no note", false, true, nullptr, "normal", "", 0},
        {"fast mode not asked", true, false, nullptr, "normal", "", 0},
        {"a folder below the mount", true, true,
         [](AnwendungSchnell& s) { s.laufwerk.pfad = s.t.pfad() + "/oben"; }, "normal", "", 0},
        {"not NTFS", true, true, [](AnwendungSchnell& s) { s.laufwerk.dateisystem = "ext4"; }, "normal",
         "kein_ntfs", 0},
        {"removable NTFS", true, true, [](AnwendungSchnell& s) { s.laufwerk.art = "wechsel"; }, "normal",
         "kein_ntfs", 0},
        {"ntfs in lower case counts", true, true,
         [](AnwendungSchnell& s) { s.laufwerk.dateisystem = "ntfs"; }, "schnell", "", 1},
        {"the read fails", true, true,
         [](AnwendungSchnell& s) {
             s.werkzeug().lesen = [](const std::string&, Fortschritt&) {
                 return Ergebnis<MftTabelle>::fehlschlag("mft:kopf");
             };
         },
         "normal", "schnell_fehler", 0},
        {"no source under the mount", true, true,
         [](AnwendungSchnell& s) {
             s.werkzeug().quelle = [](std::string_view) { return std::optional<std::string>(); };
         },
         "normal", "schnell_fehler", 0},
    };
    for (const F& f : faelle) {
        SCOPED_TRACE(f.name);
        SetUp();
        gelesen = 0;
        listen = 0;
        if (f.aendern) f.aendern(*this);
        auto [ende, info] = scan(f.unterordner, f.schnell);
        // A scan without the fast mode does not wait for the drive list.
        EXPECT_EQ(listen > 0, f.unterordner && f.schnell);
        EXPECT_EQ(ende["art"], "fertig");
        EXPECT_EQ(info.modus, f.modus);
        EXPECT_EQ(info.hinweis, f.hinweis);
        EXPECT_EQ(gelesen, f.gelesen);
    }
}

TEST_F(AnwendungSchnell, TheHelperWayAndItsOutcomes) {
    struct F {
        const char* name;
        std::function<Ergebnis<Helferlauf>(Fortschritt&)> helfer;
        std::string art, modus, hinweis;
    };
    const std::vector<F> faelle = {
        {"a valid result",
         [](Fortschritt&) -> Ergebnis<Helferlauf> {
             return Helferlauf{0, helferdatei_schreiben(kleine_tabelle())};
         },
         "fertig", "schnell", ""},
        {"the prompt declined", [](Fortschritt&) { return Ergebnis<Helferlauf>::fehlschlag("abgelehnt"); },
         "fertig", "normal", "abgelehnt"},
        {"exit code 0 with a result that fails the checks",
         [](Fortschritt&) -> Ergebnis<Helferlauf> {
             std::vector<uint8_t> kaputt = helferdatei_schreiben(kleine_tabelle());
             kaputt.pop_back();
             return Helferlauf{0, kaputt};
         },
         "fertig", "normal", "schnell_fehler"},
        {"the helper failed",
         [](Fortschritt&) -> Ergebnis<Helferlauf> {
             return Helferlauf{1, {}};
         },
         "fertig", "normal", "schnell_fehler"},
        {"a start failure", [](Fortschritt&) { return Ergebnis<Helferlauf>::fehlschlag("kein_prozess"); },
         "fertig", "normal", "schnell_fehler"},
        {"cancelled while the helper runs: no walk",
         [](Fortschritt& f) {
             f.abbrechen.store(true);
             return Ergebnis<Helferlauf>::fehlschlag("abgebrochen");
         },
         "abgebrochen", "", ""},
    };
    // Each case over the pipe (Linux) and through the helper's files
    // (Windows), where the fake helper leaves its progress, its partial
    // result and its result behind and the scan must remove them all.
    TempOrdner ordner;
    for (bool ueber_dateien : {false, true})
        for (const F& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (ueber_dateien ? ", files" : ", pipe"));
            SetUp();
            gegangen = 0;
            z.werkzeug.schnell.lesbar = [](const std::string&) { return false; };
            std::string ergebnispfad;
            if (ueber_dateien)
                z.werkzeug.schnell.dateien = [&](uint64_t nr) {
                    return Ergebnis<std::shared_ptr<Helferdateien>>(
                        std::make_shared<Testdateien>(ordner.pfad(), nr));
                };
            std::vector<std::string> phasen_gesehen;
            z.werkzeug.schnell.helfer = [&](const std::string& quelle, const std::string&,
                                            const std::vector<std::string>&, std::uintptr_t, Fortschritt& fs,
                                            const Helferdateien* d) {
                EXPECT_EQ(quelle, "/dev/test");
                EXPECT_EQ(d != nullptr, ueber_dateien);
                {
                    auto slot = z.suchlauf.sperren();
                    phasen_gesehen.push_back(phase_text((*slot)->phase()));
                }
                auto lauf = f.helfer(fs);
                if (d) {
                    ergebnispfad = d->ergebnispfad();
                    datei_schreiben(endung(ergebnispfad, ".stand"), "1 2");
                    datei_schreiben(endung(ergebnispfad, ".teil"), "halb");
                    if (lauf && lauf->code == 0) {
                        datei_schreiben(ergebnispfad,
                                        std::string(lauf->ergebnis.begin(), lauf->ergebnis.end()));
                        lauf->ergebnis.clear();
                    }
                }
                return lauf;
            };
            const std::size_t vorher = shell.enden().size();
            auto [ende, info] = scan();
            EXPECT_EQ(ende["art"], f.art);
            EXPECT_EQ(phasen_gesehen, std::vector<std::string>{"uac"});
            if (ueber_dateien) {
                EXPECT_NE(ergebnispfad.find("-" + ende["nr"].dump() + ".bin"), std::string::npos)
                    << ergebnispfad << ": the result file is named by the scan's number";
                EXPECT_TRUE(std::filesystem::is_empty(ordner.pfad())) << "every file removed";
            }
            if (f.art == "abgebrochen") {
                EXPECT_EQ(gegangen, 0);
                EXPECT_EQ(shell.enden().size(), vorher + 1);
                continue;
            }
            EXPECT_EQ(info.modus, f.modus);
            EXPECT_EQ(info.hinweis, f.hinweis);
            EXPECT_EQ(gegangen, f.modus == "normal" ? 1 : 0);
        }
}

TEST_F(AnwendungSchnell, TheTickerTakesTheHelpersProgressFromItsFile) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    TempOrdner ordner;
    Schnellwerkzeug& w = werkzeug();
    w.lesbar = [](const std::string&) { return false; };
    w.dateien = [&](uint64_t nr) {
        return Ergebnis<std::shared_ptr<Helferdateien>>(std::make_shared<Testdateien>(ordner.pfad(), nr));
    };
    auto gesehen = [&](uint64_t gelesen, uint64_t gesamt) {
        return shell.warten([&](const std::vector<Ereignis>& es) {
            for (const Ereignis& e : es)
                if (e.wert["art"] == "fortschritt" && e.wert["gelesen"] == gelesen &&
                    e.wert["gesamt"] == gesamt)
                    return e.wert["phase"] == "uac";
            return false;
        });
    };
    bool zwischenstand = false, halb = false, fifo = false;
    w.helfer = [&](const std::string&, const std::string&, const std::vector<std::string>&, std::uintptr_t,
                   Fortschritt& f, const Helferdateien* d) -> Ergebnis<Helferlauf> {
        // Nothing of this process's own counters: only the file tells.
        EXPECT_EQ(f.gesamt.load(), 0u);
        const std::string stand = endung(d->ergebnispfad(), ".stand");
        datei_schreiben(stand, "7 99");
        zwischenstand = gesehen(7, 99);
        // Half written: the ticker keeps its last numbers.
        datei_schreiben(stand, "8");
        const std::size_t bisher = shell.ereignisse().size();
        shell.warten([&](const std::vector<Ereignis>& es) { return es.size() >= bisher + 3; });
        const std::vector<Ereignis> es = shell.ereignisse();
        halb = es.back().wert["gelesen"] == 7 && es.back().wert["gesamt"] == 99;
        datei_schreiben(stand, "99 99");
        EXPECT_TRUE(gesehen(99, 99));
#ifndef _WIN32
        // A FIFO planted under the name must not hang the ticker.
        std::filesystem::remove(stand);
        EXPECT_EQ(befehl("mkfifo " + shell_wort(stand)), "");
        const std::size_t danach = shell.ereignisse().size();
        fifo = shell.warten([&](const std::vector<Ereignis>& es) { return es.size() >= danach + 3; });
#else
        fifo = true;
#endif
        const std::vector<uint8_t> b = helferdatei_schreiben(kleine_tabelle());
        datei_schreiben(d->ergebnispfad(), std::string(b.begin(), b.end()));
        return Helferlauf{0, {}};
    };
    auto [ende, info] = scan();
    EXPECT_TRUE(zwischenstand) << "the ticker read the helper's progress file";
    EXPECT_TRUE(halb);
    EXPECT_TRUE(fifo);
    EXPECT_EQ(ende["art"], "fertig");
    EXPECT_EQ(info.modus, "schnell");
    EXPECT_TRUE(std::filesystem::is_empty(ordner.pfad()));
}

TEST_F(AnwendungSchnell, ACancelOnceTheTableIsThereStillInstallsTheTree) {
    for (bool ueber_helfer : {false, true}) {
        SCOPED_TRACE(ueber_helfer ? "helper" : "this process");
        SetUp();
        z.werkzeug.schnell.lesbar = [=](const std::string&) { return !ueber_helfer; };
        z.werkzeug.schnell.lesen = [](const std::string&, Fortschritt& f) -> Ergebnis<MftTabelle> {
            f.abbrechen.store(true);
            return kleine_tabelle();
        };
        z.werkzeug.schnell.helfer = [](const std::string&, const std::string&,
                                       const std::vector<std::string>&, std::uintptr_t, Fortschritt& f,
                                       const Helferdateien*) -> Ergebnis<Helferlauf> {
            f.abbrechen.store(true);
            return Helferlauf{0, helferdatei_schreiben(kleine_tabelle())};
        };
        auto [ende, info] = scan();
        EXPECT_EQ(ende["art"], "fertig");
        EXPECT_EQ(info.modus, "schnell");
    }
}

#ifdef __linux__
TEST_F(AnwendungSchnell, ACraftedVolumeWhoseRunsLieIsRefusedAndTheScanWalks) {
    // Real images from mkntfs (4 KiB clusters, the MFT in 7 clusters from
    // LCN 4), whose record 0 then lies about $MFT's runs and sizes; the
    // real raw read takes them. Each must fall back to the walk, without a
    // crash and without a table sized from the claim.
    const uint64_t c = 4096;
    struct F {
        const char* name;
        std::vector<Lauf> laeufe;
        uint64_t belegt, gueltig;
        uint64_t sektoren; // what the boot sector claims; 0 leaves it
    };
    std::vector<Lauf> hundertmal = {{8, 4}};
    for (int i = 1; i < 100; ++i)
        hundertmal.push_back({8, 0});
    const std::vector<F> faelle = {
        {"the same 8 clusters a hundred times", hundertmal, 800 * c, 800 * c, 0},
        {"two runs that share clusters", {{7, 4}, {7, 4}}, 14 * c, 14 * c, 0},
        {"a run past the image, inside what the boot sector claims",
         {{7, 4}, {1, 10000}},
         8 * c,
         8 * c,
         uint64_t(1) << 40},
        {"a terabyte over 2^31 clusters on a 4 MiB image",
         {{uint64_t(1) << 31, 4}},
         (uint64_t(1) << 31) * c,
         uint64_t(1) << 40,
         uint64_t(1) << 40},
    };
    for (const F& f : faelle) {
        SCOPED_TRACE(f.name);
        SetUp();
        const std::string pfad = t.pfad() + "/luege.img";
        auto bild = NtfsBild::machen(pfad, 4, "-c 4096");
        if (!bild) GTEST_SKIP() << "mkntfs is missing";
        ASSERT_EQ(bild->geo.mft_lcn, 4u) << "mkntfs put the MFT elsewhere";
        bild->mft_laeufe_setzen(f.laeufe, f.belegt, f.gueltig);
        if (f.sektoren) bild->sektoren_setzen(f.sektoren);
        bild->speichern();
        Fortschritt fs;
        EXPECT_EQ(mft_lesen(pfad, fs).fehler(), "mft:laeufe");
        gelesen = gegangen = 0;
        werkzeug().quelle = [&](std::string_view) { return std::optional<std::string>(pfad); };
        werkzeug().lesen = mft_lesen;
        auto [ende, info] = scan();
        EXPECT_EQ(ende["art"], "fertig");
        EXPECT_EQ(info.modus, "normal");
        EXPECT_EQ(info.hinweis, "schnell_fehler");
        EXPECT_EQ(gegangen, 1);
    }
    // The same image untouched is read.
    auto echt = NtfsBild::machen(t.pfad() + "/echt.img", 4, "-c 4096");
    ASSERT_TRUE(echt);
    Fortschritt fs;
    auto gut = mft_lesen(echt->pfad, fs);
    ASSERT_TRUE(gut) << gut.fehler();
    EXPECT_LE(gut->eintraege.size() * echt->geo.satz, echt->bytes.size());
}
#endif
