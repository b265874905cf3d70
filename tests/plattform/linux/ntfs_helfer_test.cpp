// The elevated helper on Linux: started through an elevation command (a
// stand-in here for pkexec), its progress and result over a pipe, and
// closing the pipe as the way to stop it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "hilfen/hilfen.hpp"
#include "mft/helfer.hpp"
#include "plattform/plattform.hpp"

namespace {

// This test binary is also the helper: started with --mft-helfer it runs the
// helper's whole life before any test.
const int helfer_einstieg = [] {
    auto a = prozess_argumente();
    if (a.size() >= 2 && a[1] == "--mft-helfer") ::_exit(mft_helfer(a));
    return 0;
}();

bool werkzeuge_da() {
    int s = 1;
    befehl("command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null && test -e /dev/fuse", &s);
    return s == 0;
}

// An NTFS image with a few files, mounted at ort; "" or why not.
std::string bild_einhaengen(const std::string& ordner) {
    int s = 0;
    befehl("mkdir -p " + ordner + "/m && truncate -s 32M " + ordner + "/v.img && mkntfs -q -F -f " + ordner +
               "/v.img >/dev/null 2>&1 && ntfs-3g " + ordner + "/v.img " + ordner + "/m && mkdir " + ordner +
               "/m/a && echo hallo > " + ordner + "/m/a/b && sync",
           &s);
    return s == 0 ? "" : "skip: cannot mount an NTFS image here";
}

} // namespace

TEST(MftHelfer, RefusesArgumentsThatNameNoMountedNtfsSource) {
    EXPECT_EQ(mft_helfer({"quarn", "--mft-helfer"}), HELFER_ARGUMENTE);
    EXPECT_EQ(mft_helfer({"quarn", "--mft-helfer", "relativ.img"}), HELFER_ARGUMENTE);
    TempOrdner t;
    befehl("truncate -s 16M " + t.pfad() + "/v.img && mkntfs -q -F -f " + t.pfad() +
           "/v.img >/dev/null 2>&1");
    EXPECT_EQ(mft_helfer({"quarn", "--mft-helfer", t.pfad() + "/v.img"}), HELFER_ARGUMENTE)
        << "an NTFS image that is not mounted is not read";
    EXPECT_EQ(mft_helfer({"quarn", "--mft-helfer", "/dev/sda"}), HELFER_ARGUMENTE);
}

TEST(HelferStarten, ResultProgressDeclineAndFailureOverThePipe) {
    if (!werkzeuge_da()) GTEST_SKIP() << "mkntfs, ntfs-3g or /dev/fuse missing";
    TempOrdner t;
    const std::string programm = programmpfad();
    const std::string r = im_mount_namensraum([&]() -> std::string {
        std::string w = bild_einhaengen(t.pfad());
        if (!w.empty()) return w;
        const std::string quelle = t.pfad() + "/v.img";
        std::string aus;
        // No elevation at all: the program itself.
        Fortschritt f;
        auto lauf = helfer_starten(quelle, programm, {}, 0, f);
        if (!lauf) return "start: " + lauf.fehler();
        auto tabelle = helferdatei_lesen(lauf->ergebnis);
        aus += "code " + std::to_string(lauf->code) + (tabelle ? " tabelle" : " keine_tabelle");
        aus += f.gesamt.load() > 0 && f.gelesen.load() == f.gesamt.load() ? " stand" : " kein_stand";
        // Declined: pkexec's own code.
        Fortschritt f2;
        auto abgelehnt = helfer_starten(quelle, programm, {"/bin/sh", "-c", "exit 126", "sh"}, 0, f2);
        aus += " | " + (abgelehnt ? std::string("lief") : abgelehnt.fehler());
        // Refused arguments: a source that is not mounted.
        Fortschritt f3;
        auto falsch = helfer_starten(t.pfad() + "/anderes.img", programm, {}, 0, f3);
        aus += " | " + (falsch ? "code " + std::to_string(falsch->code) : falsch.fehler());
        // A relative program path is never started.
        Fortschritt f4;
        aus += " | " + helfer_starten(quelle, "quarn", {}, 0, f4).fehler();
        befehl("umount " + t.pfad() + "/m");
        return aus;
    });
    if (r.rfind("skip:", 0) == 0) GTEST_SKIP() << r;
    EXPECT_EQ(r, "code 0 tabelle stand | abgelehnt | code 2 | programmpfad");
}

TEST(HelferStarten, ACancelClosesThePipeAndTheHelperEnds) {
    if (!werkzeuge_da()) GTEST_SKIP() << "mkntfs, ntfs-3g or /dev/fuse missing";
    TempOrdner t;
    const std::string programm = programmpfad();
    const std::string r = im_mount_namensraum([&]() -> std::string {
        std::string w = bild_einhaengen(t.pfad());
        if (!w.empty()) return w;
        // The stand-in for pkexec holds the helper back, so the cancel comes
        // while it runs; the helper then finds the pipe closed.
        Fortschritt f;
        std::thread abbrecher([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            f.abbrechen.store(true);
        });
        const auto start = std::chrono::steady_clock::now();
        auto lauf = helfer_starten(
            t.pfad() + "/v.img", programm,
            {"/bin/sh", "-c", "sleep 0.5; \"$@\"; echo $? > " + t.pfad() + "/code", "sh"}, 0, f);
        abbrecher.join();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string code = befehl("cat " + t.pfad() + "/code");
        befehl("umount " + t.pfad() + "/m");
        return (lauf ? std::string("lief") : lauf.fehler()) + " code " + code.substr(0, code.find('\n')) +
               (s < 10 ? " rechtzeitig" : " zu_spaet");
    });
    if (r.rfind("skip:", 0) == 0) GTEST_SKIP() << r;
    // Exit code 3: the helper noticed the closed pipe and stopped its read.
    EXPECT_EQ(r, "abgebrochen code 3 rechtzeitig");
}

TEST(SchnellOhneNachfrage, RootOrEveryNtfsDeviceReadable) {
    EXPECT_TRUE(schnell_ohne_nachfrage()) << "effective user id 0";
    if (!werkzeuge_da()) GTEST_SKIP() << "mkntfs, ntfs-3g or /dev/fuse missing";
    TempOrdner t;
    const std::string r = im_mount_namensraum([&]() -> std::string {
        std::string w = bild_einhaengen(t.pfad());
        if (!w.empty()) return w;
        befehl("chmod 755 " + t.pfad());
        std::string aus;
        for (const char* rechte : {"600", "644"}) {
            befehl(std::string("chmod ") + rechte + " " + t.pfad() + "/v.img");
            aus += std::string(rechte) + ":" +
                   als_nobody([] { return std::string(schnell_ohne_nachfrage() ? "ja" : "nein"); }) + " ";
        }
        befehl("umount " + t.pfad() + "/m");
        return aus;
    });
    if (r.find("skip:") != std::string::npos) GTEST_SKIP() << r;
    EXPECT_EQ(r, "600:nein 644:ja ");
}
