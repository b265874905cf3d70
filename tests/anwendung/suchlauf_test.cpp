// Scan jobs: numbers, cancel and replace, the ticker, the end and its guards.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "anwendung/suchlauf.hpp"
#include "attrappe.hpp"
#include "hilfen/hilfen.hpp"
#include "mft/helfer.hpp"
#include "plattform/plattform.hpp"

namespace {

using nlohmann::json;

// A walk the test steers: it reports its start, then waits until it is
// released or cancelled, and then does what `danach` says (a bare tree of
// the target by default).
class Steuerweg {
  public:
    Suchwerkzeug::Weg weg() {
        return [this](const std::string& ziel, bool, Fortschritt& f, const Schutzregeln&) -> Ergebnis<Baum> {
            if (vorher) vorher(f);
            std::unique_lock<std::mutex> l(m_);
            ++gestartet_;
            cv_.notify_all();
            // The cancel flag is an atomic of its own: polled.
            while (!frei_ && !f.abbrechen.load())
                cv_.wait_for(l, std::chrono::milliseconds(1));
            if (!frei_) return Ergebnis<Baum>::fehlschlag("abgebrochen");
            l.unlock();
            if (danach) return danach(ziel);
            return baum_neu(ziel, false);
        };
    }
    void freigeben() {
        std::lock_guard<std::mutex> g(m_);
        frei_ = true;
        cv_.notify_all();
    }
    bool warten_auf_start(int n) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, FRIST, [&] { return gestartet_ >= n; });
    }

    std::function<void(Fortschritt&)> vorher;
    std::function<Ergebnis<Baum>(const std::string&)> danach;

  private:
    std::mutex m_;
    std::condition_variable cv_;
    int gestartet_ = 0;
    bool frei_ = false;
};

Suchwerkzeug::Weg sofort() {
    return [](const std::string& ziel, bool, Fortschritt&, const Schutzregeln&) -> Ergebnis<Baum> {
        return baum_neu(ziel, false);
    };
}

std::string suchen_args(const std::string& ziel) {
    return json{{"ziel", ziel}, {"unterordner", true}, {"schnell", false}}.dump();
}

class AnwendungSuchlauf : public AnwendungFixture {
  protected:
    std::shared_ptr<Suchlauf> im_slot() { return *z.suchlauf.sperren(); }
    // The number of the stored tree, 0 for none.
    uint64_t baum_nr() {
        auto b = z.baum.lesen();
        return b ? b.wert().nr() : 0;
    }
    std::string baum_wurzel() {
        auto b = z.baum.lesen();
        return b ? knoten_pfad_text(b.wert().baum(), 0) : "";
    }
    bool faeden_zu_ende() { return z.faeden.warten_bis_leer(FRIST); }
    // The summary stored with the tree; empty before the first tree.
    Suchinfo info() {
        auto b = z.baum.lesen();
        return b ? b.wert().info() : Suchinfo{};
    }

    TempOrdner t;
    std::string a = t / "a";
    std::string b = t / "b";
    void SetUp() override {
        ordner_anlegen(a);
        ordner_anlegen(b);
    }
};

TEST_F(AnwendungSuchlauf, RealWalkInstallsTreeAndSummaryThenFertig) {
    datei_schreiben(a + "/x.bin", std::string(1000, 'x'));
    datei_schreiben(t / "y.txt", "y");
    // A trailing separator and blanks: the scan works on the normalised target.
    Ausgang an = senden("suchen", suchen_args("  " + t.pfad() + "/ "));
    ASSERT_TRUE(an.ok) << an.text;
    EXPECT_EQ(an.text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());

    auto enden = shell.enden();
    ASSERT_EQ(enden.size(), 1u);
    EXPECT_EQ(enden[0], (json{{"art", "fertig"}, {"nr", 1}}));

    {
        auto baum = z.baum.lesen();
        ASSERT_TRUE(baum.ok()) << baum.fehler();
        EXPECT_EQ(baum.wert().nr(), 1u);
        EXPECT_EQ(knoten_pfad_text(baum.wert().baum(), 0), ziel_normalisieren(t.pfad()));
        EXPECT_EQ(baum.wert()->knoten[0].dateien, 2u);
        EXPECT_EQ(baum.wert()->knoten[0].groesse, 1001u);
    }
    Suchinfo info = this->info();
    EXPECT_EQ(info.ziel, ziel_normalisieren(t.pfad()));
    EXPECT_TRUE(info.unterordner);
    EXPECT_EQ(info.modus, "normal");
    EXPECT_EQ(info.hinweis, "");
    EXPECT_TRUE(std::isfinite(info.sekunden) && info.sekunden >= 0.0);
    EXPECT_GT(info.laufwerk_gesamt, 0u);
    EXPECT_LE(info.laufwerk_frei, info.laufwerk_gesamt);

    EXPECT_EQ(senden("suchen", suchen_args(t.pfad())).text, "2");
    ASSERT_TRUE(shell.warten_auf_ende(2));
}

#ifndef _WIN32
// A symbolic link to a folder as the target (chosen or dropped): the folder
// behind it is scanned, and the tree keeps the path as given.
TEST_F(AnwendungSuchlauf, LinkToAFolderIsScannedThroughTheLink) {
    datei_schreiben(a + "/x.bin", std::string(10, 'x'));
    std::filesystem::create_directory_symlink(a, t / "verweis");
    Ausgang an = senden("suchen", suchen_args(t / "verweis"));
    ASSERT_TRUE(an.ok) << an.text;
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    ASSERT_EQ(shell.enden().at(0), (json{{"art", "fertig"}, {"nr", 1}}));
    auto baum = z.baum.lesen();
    ASSERT_TRUE(baum.ok()) << baum.fehler();
    EXPECT_EQ(knoten_pfad_text(baum.wert().baum(), 0), t / "verweis");
    EXPECT_EQ(baum.wert()->knoten[0].groesse, 10u);
}
#endif

TEST_F(AnwendungSuchlauf, NewScanCancelsRunningOneAndOnlyTheNewestEnds) {
    Steuerweg w;
    z.werkzeug.suchen = w.weg();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(w.warten_auf_start(1));
    auto erster = im_slot();
    ASSERT_TRUE(erster);

    ASSERT_EQ(senden("suchen", suchen_args(b)).text, "2");
    EXPECT_TRUE(erster->fortschritt.abbrechen.load());
    ASSERT_TRUE(w.warten_auf_start(2));
    w.freigeben();
    ASSERT_TRUE(shell.warten_auf_ende(2));
    ASSERT_TRUE(faeden_zu_ende());

    auto enden = shell.enden();
    ASSERT_EQ(enden.size(), 1u) << json(enden).dump();
    EXPECT_EQ(enden[0], (json{{"art", "fertig"}, {"nr", 2}}));
    EXPECT_EQ(baum_nr(), 2u);
    EXPECT_EQ(baum_wurzel(), ziel_normalisieren(b));
    for (auto& e : shell.suche("fortschritt"))
        EXPECT_EQ(e["nr"], 2) << "the cancelled job's ticker ends";
}

TEST_F(AnwendungSuchlauf, StormOfScansEndsWithTheNewestOnly) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    Steuerweg w;
    z.werkzeug.suchen = w.weg();
    // Tree commands read all the while.
    std::atomic<bool> weiter{true};
    std::thread leser([&] {
        while (weiter.load()) {
            Ausgang an = senden("kinder", R"({"id":0})");
            EXPECT_TRUE(an.text == "kein_baum" || (an.ok && an.text.rfind("{\"zeilen\":", 0) == 0))
                << an.text;
        }
    });
    constexpr int N = 40;
    for (int i = 1; i <= N; ++i) {
        ASSERT_EQ(senden("suchen", suchen_args(i % 2 ? a : b)).text, std::to_string(i));
        if (i % 3 == 0) EXPECT_EQ(senden("abbrechen").text, "null");
    }
    // The walk of the last job alone is waited for before the release. A job
    // overtaken while its target was checked never starts a walk.
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, std::to_string(N + 1));
    const auto bis = std::chrono::steady_clock::now() + FRIST;
    for (;;) {
        auto l = im_slot();
        if (l && l->nr == N + 1 && l->phase() == Phase::normal) break;
        ASSERT_LT(std::chrono::steady_clock::now(), bis) << "the last job never walked";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    w.freigeben();
    ASSERT_TRUE(shell.warten_auf_ende(N + 1));
    ASSERT_TRUE(faeden_zu_ende());
    weiter = false;
    leser.join();

    // A job cancelled by `abbrechen` may still have ended as the current one
    // ("abgebrochen") before the next `suchen` replaced it; a replaced job
    // ends silently; only the last one finishes.
    std::set<uint64_t> gesehen;
    for (const json& e : shell.enden()) {
        uint64_t nr = e["nr"];
        EXPECT_TRUE(gesehen.insert(nr).second) << "two end events for " << nr;
        if (nr == N + 1) {
            EXPECT_EQ(e, (json{{"art", "fertig"}, {"nr", N + 1}}));
        } else {
            EXPECT_EQ(nr % 3, 0u) << e.dump();
            EXPECT_EQ(e, (json{{"art", "abgebrochen"}, {"grund", "abgebrochen"}, {"nr", nr}}));
        }
    }
    EXPECT_EQ(gesehen.count(N + 1), 1u);
    EXPECT_EQ(baum_nr(), static_cast<uint64_t>(N + 1));
}

TEST_F(AnwendungSuchlauf, InvalidTargetCancelsRunningScanWhichEndsSilently) {
    datei_schreiben(t / "datei", "x");
    Steuerweg w;
    z.werkzeug.suchen = w.weg();

    EXPECT_EQ(senden("abbrechen").text, "null") << "nothing to cancel";
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(w.warten_auf_start(1));
    auto laufend = im_slot();

    std::vector<std::string> ziele = {t / "datei", t / "fehlt", "a", ""};
#ifndef _WIN32
    // A link decides by what it leads to: a file or nothing.
    std::filesystem::create_symlink(t / "datei", t / "zur_datei");
    std::filesystem::create_symlink(t / "nichts", t / "ins_leere");
    ziele.push_back(t / "zur_datei");
    ziele.push_back(t / "ins_leere");
#endif
    // Nothing there (also behind a link): the folder is gone, not a file.
    const std::set<std::string> fehlen = {t / "fehlt", t / "ins_leere"};
    for (const std::string& ziel : ziele) {
        Ausgang an = senden("suchen", suchen_args(ziel));
        EXPECT_FALSE(an.ok) << ziel;
        EXPECT_EQ(an.text, fehlen.count(ziel) ? "nicht_gefunden" : "kein_ordner") << ziel;
    }
    EXPECT_TRUE(laufend->fortschritt.abbrechen.load());
    EXPECT_FALSE(im_slot()) << "the slot stays empty";
    w.freigeben();
    ASSERT_TRUE(faeden_zu_ende());
    EXPECT_TRUE(shell.enden().empty());
    EXPECT_EQ(z.baum.lesen().fehler(), "kein_baum");

    // A request takes its number when it arrives, before its target is
    // checked on the scan's own thread; a refused one leaves it unused.
    z.werkzeug.suchen = sofort();
    const uint64_t naechste = 1 + ziele.size() + 1;
    EXPECT_EQ(senden("suchen", suchen_args(a)).text, std::to_string(naechste));
    ASSERT_TRUE(shell.warten_auf_ende(naechste));
    EXPECT_EQ(shell.enden().size(), 1u) << "no end event for a refused target";
}

// A target check that waits (a dead network mount) holds neither the main
// thread nor the order of the requests: the dispatcher's call returns at
// once, a cancel reaches the waiting job, and a newer request overtakes it.
TEST_F(AnwendungSuchlauf, TheTargetCheckWaitsOffTheMainThreadAndKeepsTheOrder) {
    std::mutex m;
    std::condition_variable cv;
    bool frei = false;
    z.werkzeug.pruefen = [&](std::string_view ziel) {
        if (ziel == a) {
            std::unique_lock<std::mutex> l(m);
            cv.wait(l, [&] { return frei; });
        }
        return ordner_pruefen(ziel);
    };
    z.werkzeug.suchen = sofort();
    auto haengt = std::make_shared<Antworten>();
    ASSERT_TRUE(
        befehl_verteilen(z, shell, "suchen", suchen_args(a), std::make_unique<AttrappenAntworter>(haengt)));
    EXPECT_EQ(haengt->anzahl(), 0u) << "answered before its target was checked";
    ASSERT_TRUE(im_slot());
    EXPECT_EQ(im_slot()->nr, 1u) << "the waiting job holds the slot";

    EXPECT_EQ(senden("abbrechen").text, "null");
    EXPECT_TRUE(im_slot()->fortschritt.abbrechen.load()) << "the cancel reached the waiting job";
    Ausgang neu = senden("suchen", suchen_args(b));
    ASSERT_EQ(neu.text, "2");
    ASSERT_TRUE(shell.warten_auf_ende(2));

    {
        std::lock_guard<std::mutex> g(m);
        frei = true;
    }
    cv.notify_all();
    ASSERT_TRUE(haengt->warten());
    EXPECT_EQ(haengt->liste[0], std::make_pair(true, std::string("1")));
    ASSERT_TRUE(faeden_zu_ende());
    EXPECT_EQ(shell.enden(), (std::vector<json>{{{"art", "fertig"}, {"nr", 2}}}))
        << "the overtaken scan never ran";
    EXPECT_EQ(baum_wurzel(), b);
}

TEST_F(AnwendungSuchlauf, AbbrechenEndsWithAbgebrochenExactlyOnce) {
    Steuerweg w;
    z.werkzeug.suchen = w.weg();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(w.warten_auf_start(1));
    EXPECT_EQ(senden("abbrechen").text, "null");
    EXPECT_EQ(senden("abbrechen").text, "null");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    EXPECT_EQ(senden("abbrechen").text, "null") << "after the end";

    auto enden = shell.enden();
    ASSERT_EQ(enden.size(), 1u) << json(enden).dump();
    EXPECT_EQ(enden[0], (json{{"art", "abgebrochen"}, {"grund", "abgebrochen"}, {"nr", 1}}));
    EXPECT_EQ(z.baum.lesen().fehler(), "kein_baum");
    EXPECT_TRUE(im_slot()) << "a cancelled job stays in its slot";
}

TEST_F(AnwendungSuchlauf, TickerReportsWhileRunningAndStopsAfterTheEnd) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    Steuerweg w;
    w.vorher = [](Fortschritt& f) {
        f.dateien = 7;
        f.ordner = 3;
        f.bytes = 1234;
        std::lock_guard<std::mutex> g(f.aktuell_sperre);
        f.aktuell = "/da/drin";
    };
    z.werkzeug.suchen = w.weg();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(w.warten_auf_start(1));
    // On a loaded machine the first ticks can come before the walk has
    // counted anything: wait for three that show the walk's counts.
    auto mit_zahlen = [](const std::vector<Ereignis>& es) {
        std::size_t n = 0;
        for (const Ereignis& e : es)
            n += e.name == "suche" && e.wert.value("art", "") == "fortschritt" &&
                 e.wert.value("dateien", 0) == 7;
        return n >= 3;
    };
    ASSERT_TRUE(shell.warten(mit_zahlen));

    auto fort = shell.suche("fortschritt");
    ASSERT_GE(fort.size(), 3u);
    const json& e = fort.back();
    std::set<std::string> schluessel;
    for (auto& [k, v] : e.items())
        schluessel.insert(k);
    EXPECT_EQ(schluessel, (std::set<std::string>{"art", "nr", "phase", "dateien", "ordner", "bytes",
                                                 "gelesen", "gesamt", "aktuell", "sekunden"}));
    EXPECT_EQ(e["nr"], 1);
    EXPECT_EQ(e["phase"], "normal");
    EXPECT_EQ(e["dateien"], 7);
    EXPECT_EQ(e["ordner"], 3);
    EXPECT_EQ(e["bytes"], 1234);
    EXPECT_EQ(e["gelesen"], 0);
    EXPECT_EQ(e["aktuell"], "/da/drin");
    EXPECT_TRUE(e["sekunden"].is_number());

    w.freigeben();
    ASSERT_TRUE(shell.warten_auf_ende(1));
    // Every thread of the job has ended: no event can follow.
    ASSERT_TRUE(faeden_zu_ende());
    auto alle = shell.ereignisse();
    ASSERT_FALSE(alle.empty());
    EXPECT_EQ(alle.back().wert, (json{{"art", "fertig"}, {"nr", 1}}));
    EXPECT_EQ(shell.enden().size(), 1u);
}

TEST_F(AnwendungSuchlauf, ProgressOnItsWayWhenTheScanEndsComesBeforeTheEnd) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    Steuerweg w;
    z.werkzeug.suchen = w.weg();
    std::atomic<bool> erstes{true};
    // The first report is held up inside the send while the walk ends; the
    // worker must not overtake it with its end event. The hold-up is short
    // and bounded: the order holds however long it takes.
    shell.beim_senden = [&](std::string_view, const std::string& wert) {
        if (wert.find("\"fortschritt\"") == std::string::npos || !erstes.exchange(false)) return;
        w.freigeben();
        for (int i = 0; i < 200 && shell.enden().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    auto alle = shell.ereignisse();
    ASSERT_GE(alle.size(), 2u);
    EXPECT_EQ(alle.back().wert, (json{{"art", "fertig"}, {"nr", 1}}));
}

TEST_F(AnwendungSuchlauf, QuickScanSendsNoProgress) {
    // The ticker waits out its first interval before it reports; it ends at
    // the job's end without waiting out the interval.
    z.werkzeug.takt = std::chrono::hours(1);
    z.werkzeug.suchen = sofort();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    EXPECT_TRUE(shell.suche("fortschritt").empty());
    EXPECT_EQ(shell.enden().size(), 1u);
}

// A progress file at a plain path, as the ticker reads it through the
// helper's files.
class Pfadstand : public Helferdateien {
  public:
    explicit Pfadstand(std::string pfad) : pfad_(std::move(pfad)) {}
    std::string ergebnispfad() const override { return {}; }
    std::optional<std::string> stand_lesen() const override { return kleine_datei_lesen(pfad_, 4096); }
    std::optional<std::vector<uint8_t>> ergebnis_lesen() const override { return std::nullopt; }
    void stand_loeschen() override {}
    void ergebnis_loeschen() override {}

  private:
    std::string pfad_;
};

TEST_F(AnwendungSuchlauf, ProgressFileFeedsReadAndTotal) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    Steuerweg w;
    z.werkzeug.suchen = w.weg();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(w.warten_auf_start(1));
    auto lauf = im_slot();
    std::string stand = t / "quarn.stand";
    datei_schreiben(stand, "12 34\n");
    {
        std::lock_guard<std::mutex> g(lauf->standdatei_sperre);
        lauf->standdatei = std::make_shared<Pfadstand>(stand);
    }
    auto gesehen = [&](uint64_t gelesen, uint64_t gesamt) {
        return shell.warten([&](const std::vector<Ereignis>& es) {
            return !es.empty() && es.back().wert["gelesen"] == gelesen && es.back().wert["gesamt"] == gesamt;
        });
    };
    ASSERT_TRUE(gesehen(12, 34));
    // One number alone changes nothing; nor does a FIFO in place of the file,
    // which must not hang the ticker.
    datei_schreiben(stand, "56");
    std::size_t bisher = shell.ereignisse().size();
    ASSERT_TRUE(shell.warten([&](const std::vector<Ereignis>& es) { return es.size() >= bisher + 3; }));
    EXPECT_TRUE(gesehen(12, 34));
#ifndef _WIN32
    std::filesystem::remove(stand);
    ASSERT_EQ(befehl("mkfifo " + shell_wort(stand)), "");
    bisher = shell.ereignisse().size();
    EXPECT_TRUE(shell.warten([&](const std::vector<Ereignis>& es) { return es.size() >= bisher + 3; }));
#endif
    w.freigeben();
    ASSERT_TRUE(shell.warten_auf_ende(1));
}

TEST_F(AnwendungSuchlauf, OlderScanNeverInstallsOverNewerTree) {
    z.werkzeug.suchen = sofort();
    std::mutex m;
    std::condition_variable cv;
    bool erster_wartet = false, erster_frei = false;
    // Holds scan 1 after it found itself current, until scan 2 has ended.
    z.werkzeug.vor_einsetzen = [&](uint64_t nr) {
        if (nr != 1) return;
        std::unique_lock<std::mutex> l(m);
        erster_wartet = true;
        cv.notify_all();
        cv.wait(l, [&] { return erster_frei; });
    };
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(cv.wait_for(l, FRIST, [&] { return erster_wartet; }));
    }
    ASSERT_EQ(senden("suchen", suchen_args(b)).text, "2");
    ASSERT_TRUE(shell.warten_auf_ende(2));
    {
        std::lock_guard<std::mutex> g(m);
        erster_frei = true;
        cv.notify_all();
    }
    ASSERT_TRUE(faeden_zu_ende());

    EXPECT_EQ(baum_nr(), 2u);
    EXPECT_EQ(baum_wurzel(), ziel_normalisieren(b));
    EXPECT_EQ(info().ziel, ziel_normalisieren(b)) << "the older scan's summary stays out with its tree";
    json ue = json::parse(senden("uebersicht", "{}").text);
    EXPECT_EQ(ue["info"]["ziel"], ziel_normalisieren(b));
    auto enden = shell.enden();
    ASSERT_EQ(enden.size(), 1u) << json(enden).dump();
    EXPECT_EQ(enden[0], (json{{"art", "fertig"}, {"nr", 2}}));
}

TEST_F(AnwendungSuchlauf, FailingWalkEndsWithFehlerAndTheProcessLives) {
    const std::function<Ergebnis<Baum>()> wuerfe[] = {
        []() -> Ergebnis<Baum> { throw std::runtime_error("walk failed"); },
        []() -> Ergebnis<Baum> { throw 42; },
        []() -> Ergebnis<Baum> { throw std::bad_alloc(); },
    };
    // The end event carries the cause where the failure names one.
    const std::string ursachen[] = {"intern: walk failed", "intern: a failure that is no std::exception",
                                    "intern: std::bad_alloc"};
    uint64_t nr = 0;
    for (const auto& wurf : wuerfe) {
        z.werkzeug.suchen = [&wurf](const std::string&, bool, Fortschritt&, const Schutzregeln&) {
            return wurf();
        };
        ++nr;
        ASSERT_EQ(senden("suchen", suchen_args(a)).text, std::to_string(nr));
        ASSERT_TRUE(shell.warten_auf_ende(nr));
        ASSERT_TRUE(faeden_zu_ende());
        EXPECT_EQ(shell.enden().back(), (json{{"art", "fehler"}, {"grund", ursachen[nr - 1]}, {"nr", nr}}));
    }
    // A failure outside the install leaves the tree lock usable.
    EXPECT_FALSE(z.baum.vergiftet());
    z.werkzeug.suchen = sofort();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, std::to_string(nr + 1));
    ASSERT_TRUE(shell.warten_auf_ende(nr + 1));
    EXPECT_EQ(shell.enden().back(), (json{{"art", "fertig"}, {"nr", nr + 1}}));
}

TEST_F(AnwendungSuchlauf, FailedScanKeepsPreviousResult) {
    z.werkzeug.suchen = sofort();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    z.duplikat_ergebnis.sperren()->emplace();

    for (const char* grund : {"nicht_gefunden", "zugriff"}) {
        z.werkzeug.suchen = [grund](const std::string&, bool, Fortschritt&, const Schutzregeln&) {
            return Ergebnis<Baum>::fehlschlag(grund);
        };
        Ausgang an = senden("suchen", suchen_args(b));
        uint64_t nr = std::stoull(an.text);
        ASSERT_TRUE(shell.warten_auf_ende(nr));
        ASSERT_TRUE(faeden_zu_ende());
        EXPECT_EQ(shell.enden().back(), (json{{"art", "fehler"}, {"grund", grund}, {"nr", nr}}));
        EXPECT_EQ(baum_nr(), 1u);
        EXPECT_EQ(baum_wurzel(), ziel_normalisieren(a));
        EXPECT_EQ(info().ziel, ziel_normalisieren(a));
        EXPECT_TRUE(z.duplikat_ergebnis.sperren()->has_value());
    }
}

TEST_F(AnwendungSuchlauf, FinishedScanDropsDuplicateSearchAndResult) {
    auto dup = std::make_shared<DuplikatLauf>();
    *z.duplikatlauf.sperren() = dup;
    z.duplikat_ergebnis.sperren()->emplace();
    z.werkzeug.suchen = sofort();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    EXPECT_TRUE(dup->abbrechen.load());
    EXPECT_FALSE(*z.duplikatlauf.sperren());
    EXPECT_FALSE(z.duplikat_ergebnis.sperren()->has_value());
}

TEST_F(AnwendungSuchlauf, PoisonedTreeLockAtTheEndSendsFehlerBaum) {
    ASSERT_EQ(z.baum.einsetzen(baum_neu("/alt", false), 0, nullptr), BaumSperre::Einsetzen::eingesetzt);
    try {
        auto schreiben = z.baum.schreiben();
        ASSERT_TRUE(schreiben.ok());
        throw std::runtime_error("failure while the tree is half changed");
    } catch (const std::runtime_error&) {
    }
    z.werkzeug.suchen = sofort();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    EXPECT_EQ(shell.enden().back(), (json{{"art", "fehler"}, {"grund", "baum"}, {"nr", 1}}));
    EXPECT_EQ(senden("kinder", R"({"id":0})").text, "baum");
    EXPECT_EQ(senden("uebersicht", "{}").text, "baum") << "no summary without its tree";
}

TEST_F(AnwendungSuchlauf, FailingTickerEndsTheJobWithFehler) {
    z.werkzeug.takt = std::chrono::milliseconds(1);
    shell.beim_senden = [](std::string_view, const std::string& w) {
        if (w.find("\"fortschritt\"") != std::string::npos) throw std::runtime_error("send failed");
    };
    Steuerweg w; // never released: only the ticker's failure ends it
    z.werkzeug.suchen = w.weg();
    ASSERT_EQ(senden("suchen", suchen_args(a)).text, "1");
    ASSERT_TRUE(shell.warten_auf_ende(1));
    ASSERT_TRUE(faeden_zu_ende());
    auto enden = shell.enden();
    ASSERT_EQ(enden.size(), 1u);
    EXPECT_EQ(enden[0], (json{{"art", "fehler"}, {"grund", "intern: send failed"}, {"nr", 1}}));
}

TEST(AnwendungStand, ProgressFileText) {
    using P = std::optional<std::pair<uint64_t, uint64_t>>;
    const std::pair<const char*, P> faelle[] = {
        {"12 34", P({12, 34})},
        {"12", P()},
        {"", P()},
        {"  12\n\t34 99", P({12, 34})},
        {"x 12 y 34", P({12, 34})},
        {"-1 5 6", P({5, 6})},
        {"+7 8", P({7, 8})},
        {"18446744073709551616 1 2", P({1, 2})},
        {"18446744073709551615 0", P({18446744073709551615ull, 0})},
        {"12\xc2\xa0"
         "34",
         P({12, 34})}, // no-break space is white space
        {"12x 34", P()},
        {"1.5 2 3", P({2, 3})},
    };
    for (auto& [text, erwartet] : faelle)
        EXPECT_EQ(stand_auswerten(text), erwartet) << '"' << text << '"';
}

} // namespace
