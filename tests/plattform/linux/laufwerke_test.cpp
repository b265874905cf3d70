#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "hilfen/hilfen.hpp"
#include "plattform/linux/laufwerke.hpp"
#include "plattform/plattform.hpp"

namespace {

TEST(LaufwerkeLinux, ThisMachineHasItsRootAsTheSystemDrive) {
    auto l = laufwerke_lesen();
    int system = 0;
    const Laufwerk* wurzel = nullptr;
    for (auto& d : l) {
        if (d.system) ++system;
        if (d.pfad == "/") wurzel = &d;
        EXPECT_EQ(d.buchstabe, "");
        EXPECT_FALSE(d.pfad.rfind("/proc", 0) == 0 || d.pfad.rfind("/sys", 0) == 0) << d.pfad;
        EXPECT_LE(d.frei, d.gesamt) << d.pfad;
        EXPECT_TRUE(d.art == "fest" || d.art == "wechsel" || d.art == "netz" || d.art == "cd" ||
                    d.art == "ram")
            << d.art;
    }
    ASSERT_NE(wurzel, nullptr);
    EXPECT_TRUE(wurzel->system);
    EXPECT_EQ(system, 1);
    EXPECT_GT(wurzel->gesamt, 0u);
    // The size agrees with what df says about "/".
    std::string df = befehl("df -B1 --output=size / | tail -1");
    EXPECT_EQ(wurzel->gesamt, std::stoull(df));
}

// Runs `probe` in a child process with a private mount namespace; the child's
// exit code is the answer (77: mounting is not permitted here).
int im_eigenen_namensraum(const std::function<int()>& probe) {
    pid_t p = fork();
    if (p == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(77);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        _exit(probe());
    }
    int status = 0;
    waitpid(p, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(LaufwerkeLinux, TmpfsIsARamDriveAndABindOfItAppearsOnce) {
    TempOrdner t;
    const std::string ram = t / "ram";
    const std::string bind = t / "bind";
    ordner_anlegen(ram);
    ordner_anlegen(bind);
    int r = im_eigenen_namensraum([&] {
        if (mount("quarn-ram", ram.c_str(), "tmpfs", 0, "size=8m") != 0) return 77;
        ordner_anlegen(ram + "/innen");
        if (mount((ram + "/innen").c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        int gefunden = 0;
        for (auto& d : laufwerke_lesen()) {
            if (d.pfad == bind) return 10;
            if (d.pfad != ram) continue;
            ++gefunden;
            if (d.art != "ram") return 11;
            if (d.dateisystem != "tmpfs") return 12;
            if (d.gesamt != 8u * 1024 * 1024) return 13;
            if (d.system) return 14;
        }
        return gefunden == 1 ? 0 : 15;
    });
    if (r == 77) GTEST_SKIP() << "mounting in a private mount namespace is not permitted here";
    EXPECT_EQ(r, 0) << "10 bind listed, 11 kind, 12 file system, 13 size, 14 system, 15 not listed once";
}

TEST(LaufwerkeLinux, AMountCoveredByALaterOneIsLeftOut) {
    TempOrdner t;
    const std::string unten = t / "a/b";
    const std::string oben = t / "a";
    ordner_anlegen(unten);
    int r = im_eigenen_namensraum([&] {
        if (mount("quarn-unten", unten.c_str(), "tmpfs", 0, "size=4m") != 0) return 77;
        if (mount("quarn-oben", oben.c_str(), "tmpfs", 0, "size=2m") != 0) return 77;
        bool oben_da = false;
        for (auto& d : laufwerke_lesen()) {
            if (d.pfad == unten) return 10;
            if (d.pfad == oben) oben_da = d.gesamt == 2u * 1024 * 1024;
        }
        return oben_da ? 0 : 11;
    });
    if (r == 77) GTEST_SKIP() << "mounting in a private mount namespace is not permitted here";
    EXPECT_EQ(r, 0) << "10 covered mount listed, 11 covering mount missing";
}

Einhaengung einhaengung(const std::string& ziel, const std::string& typ) {
    Einhaengung e;
    e.ziel = ziel;
    e.typ = typ;
    e.quelle = typ;
    return e;
}

// A measurement that blocks like statvfs on a dead network mount.
struct Sperre {
    std::mutex m;
    std::condition_variable cv;
    bool frei = false;
    void warten() {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return frei; });
    }
    void loesen() {
        std::lock_guard lk(m);
        frei = true;
        cv.notify_all();
    }
};

TEST(LaufwerkeLinux, ADeadMountIsLeftOutAndAskedOnlyOnce) {
    auto sperre = std::make_shared<Sperre>();
    auto tot_gefragt = std::make_shared<std::atomic<int>>(0);
    Messung messen = [sperre, tot_gefragt](const Einhaengung& e) {
        Messwerte w;
        if (e.ziel == "/mnt/tot") {
            ++*tot_gefragt;
            sperre->warten();
            return w;
        }
        if (e.ziel == "/mnt/kaputt") throw std::runtime_error("measurement failed");
        if (e.ziel == "/mnt/leer") return w; // statvfs failed
        w.ok = true;
        w.gesamt = 100;
        w.frei = 40;
        w.wechsel = e.ziel == "/media/stick";
        return w;
    };
    const std::vector<Einhaengung> liste = {
        einhaengung("/", "ext4"), einhaengung("/media/stick", "vfat"), einhaengung("/mnt/kaputt", "ext4"),
        einhaengung("/mnt/leer", "ext4"), einhaengung("/mnt/tot", "nfs4")};
    for (int runde = 0; runde < 3; ++runde) {
        auto l = laufwerke_messen(liste, messen, std::chrono::milliseconds(200));
        ASSERT_EQ(l.size(), 2u) << "round " << runde;
        EXPECT_EQ(l[0].pfad, "/");
        EXPECT_TRUE(l[0].system);
        EXPECT_EQ(l[0].art, "fest");
        EXPECT_EQ(l[0].gesamt, 100u);
        EXPECT_EQ(l[0].frei, 40u);
        EXPECT_EQ(l[1].pfad, "/media/stick");
        EXPECT_EQ(l[1].art, "wechsel");
        EXPECT_FALSE(l[1].system);
    }
    // The stuck measurement holds one thread; later lists did not start more.
    EXPECT_EQ(tot_gefragt->load(), 1);
    sperre->loesen();
    // Once it has ended, the mount is measured again.
    for (int i = 0; i < 200 && tot_gefragt->load() == 1; ++i) {
        laufwerke_messen(liste, messen, std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(tot_gefragt->load(), 2);
}

TEST(LaufwerkeLinux, AnNtfsImageMountedWithNtfs3gReportsNtfs) {
    if (std::system("command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null") != 0)
        GTEST_SKIP() << "mkntfs and ntfs-3g are not installed";
    TempOrdner t;
    const std::string bild = t / "volume.img";
    const std::string ziel = t / "ntfs";
    ordner_anlegen(ziel);
    int status = 0;
    befehl("truncate -s 16M " + shell_wort(bild) + " && mkntfs -F -q -L Daten " + shell_wort(bild) + " 2>&1",
           &status);
    ASSERT_EQ(status, 0);
    int r = im_eigenen_namensraum([&] {
        // The FUSE daemon is reaped here once it is unmounted, not left to
        // an init that may not reap.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (std::system(("ntfs-3g " + shell_wort(bild) + " " + shell_wort(ziel) + " 2>/dev/null").c_str()) !=
            0)
            return 77;
        int antwort = 14;
        for (auto& d : laufwerke_lesen()) {
            if (d.pfad != ziel) continue;
            antwort = d.dateisystem != "NTFS"                ? 10
                      : d.art != "fest"                      ? 11
                      : !schnell_moeglich(d)                 ? 12
                      : (d.gesamt == 0 || d.frei > d.gesamt) ? 13
                                                             : 0;
        }
        umount(ziel.c_str());
        while (waitpid(-1, nullptr, 0) > 0) {
        }
        return antwort;
    });
    if (r == 77) GTEST_SKIP() << "FUSE mounts are not permitted here";
    EXPECT_EQ(r, 0) << "10 file system, 11 kind, 12 no fast mode, 13 space, 14 not listed";
}

} // namespace
