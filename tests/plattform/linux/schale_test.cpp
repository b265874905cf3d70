// Opening and showing entries on Linux against a fake desktop: a default
// handler from a .desktop file in a temporary data folder, and a fake file
// manager on a private session bus. Each case runs in a child process whose
// GLib has not yet read the environment.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "hilfen/hilfen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

// A file that is missing or cannot be opened reads as "", the same as an empty one; the cases that
// expect no handler run rely on that.
std::string lesen(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// What a handler received back to the path's bytes: GLib hands a program
// with %u either the file:// URI (decoded here, not by GLib) or the local path.
std::string uri_zu_bytes(const std::string& uri) {
    if (uri.rfind("file://", 0) != 0) return uri;
    std::string z;
    for (std::size_t i = 7; i < uri.size(); ++i) {
        // Two characters must follow the '%'; one closer to the end is copied as it stands. "%ff"
        // becomes the single byte 0xff, so names that are not UTF-8 compare byte for byte.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            z.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            z.push_back(uri[i]);
        }
    }
    return z;
}

// A desktop with one default program for files and folders that writes the
// argument it gets into `empfangen`.
struct Schreibtisch {
    // Declared first because the paths below are initialised from it, in declaration order.
    TempOrdner t;
    std::string daten = t / "daten", konfig = t / "konfig", empfangen = t / "empfangen";
    Schreibtisch() {
        const std::string programm = t / "handler.sh";
        // The argument goes to a ".neu" file that is then renamed within the same folder, so
        // whoever sees `empfangen` sees it complete. printf '%s' adds no newline, which keeps the
        // comparison with the path exact.
        datei_schreiben(programm, "#!/bin/sh\nprintf '%s' \"$1\" > " + shell_wort(empfangen + ".neu") +
                                      " && mv " + shell_wort(empfangen + ".neu") + " " +
                                      shell_wort(empfangen) + "\n");
        ::chmod(programm.c_str(), 0755);
        datei_schreiben(daten + "/applications/quarn-probe.desktop",
                        "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + programm +
                            " %u\nMimeType=text/plain;inode/directory;application/octet-stream;\n");
        std::string liste = "[Default Applications]\n";
        for (const char* typ :
             {"text/plain", "inode/directory", "application/octet-stream", "application/x-zerosize"})
            liste += std::string(typ) + "=quarn-probe.desktop\n";
        datei_schreiben(konfig + "/mimeapps.list", liste);
        // Empty on purpose: with no entry for Downloads, the word "downloads" has no folder to
        // open.
        datei_schreiben(konfig + "/user-dirs.dirs", "");
    }
    // Call this first inside the child process, before anything there uses GLib. The parent's
    // environment stays as it was.
    void setzen() const {
        ::setenv("HOME", t.pfad().c_str(), 1);
        ::setenv("XDG_DATA_HOME", daten.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", konfig.c_str(), 1);
        // No session bus unless a case starts its own.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarn-bus", 1);
    }
    // What the program received, waited for a few seconds; empty when nothing.
    std::string abwarten() const {
        // At most 100 rounds of 50 ms, about 5 seconds. The handler may still be running after the
        // child that launched it has ended, so the parent has to poll.
        for (int i = 0; i < 100; ++i) {
            struct stat st {};
            if (::stat(empfangen.c_str(), &st) == 0) return lesen(empfangen);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
};

TEST(SchaleLinux, OpenHandsTheDefaultProgramTheExactPathAsAUri) {
    // Quotes, command substitutions, a newline, a leading dash and a byte that is not UTF-8 would
    // each come out changed if the name passed through a shell or a lossy conversion. "ordner" is
    // created as a folder, the others as files.
    const std::vector<std::string> namen = {"mit leerzeichen",   "it's \"quoted\"", "$(touch eingeschleust)",
                                            "`touch auch`",      "neue\nzeile",     "-beginnt-mit-strich",
                                            "kein\xff utf8.txt", "ordner"};
    for (const std::string& n : namen) {
        SCOPED_TRACE(n);
        // A new desktop for each name, so that a result left by the previous one cannot satisfy
        // the wait.
        Schreibtisch s;
        TempOrdner t;
        const std::string pfad = t / n;
        if (n == "ordner")
            ordner_anlegen(pfad);
        else
            datei_schreiben(pfad, "hallo");
        const std::string aus = im_kindprozess([&] {
            s.setzen();
            return std::string(shell_oeffnen(bytes_zu_utf16(pfad)) ? "ja" : "nein");
        });
        EXPECT_EQ(aus, "ja");
        EXPECT_EQ(uri_zu_bytes(s.abwarten()), pfad);
        // Prints one x per direct child of the folder instead of its name, so the name with a
        // newline still counts once. Exactly "x" means the entry is alone there.
        EXPECT_EQ(befehl("find " + shell_wort(t.pfad()) + " -mindepth 1 -maxdepth 1 -printf x"), "x")
            << "nothing ran from the name";
    }
}

TEST(SchaleLinux, AMissingPathIsNotOpened) {
    Schreibtisch s;
    TempOrdner t;
    const std::string aus = im_kindprozess([&] {
        s.setzen();
        return std::string(shell_oeffnen(bytes_zu_utf16(t / "gibt es nicht")) ? "ja" : "nein") +
               (shell_oeffnen(u"relativ") ? "ja" : "nein");
    });
    EXPECT_EQ(aus, "neinnein");
    // Leaves a handler started by mistake time to write before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(lesen(s.empfangen), "");
}

TEST(SchaleLinux, FoldersAndSettingsPagesByTheirWords) {
    Schreibtisch s;
    TempOrdner tmp;
    const std::string aus = im_kindprozess([&] {
        s.setzen();
        ::setenv("TMPDIR", tmp.pfad().c_str(), 1);
        std::string z;
        // No Downloads folder configured, the home folder is none either.
        for (const char* w : {"downloads", "Temp", "temp "})
            z += bekannten_ordner_oeffnen(w) ? "1" : "0";
        // None of these opens anything on this desktop, not even the words in lower case.
        for (const char* w : {"speicher", "apps", "Speicher"})
            z += einstellungen_oeffnen(w) ? "1" : "0";
        // The one call expected to succeed, so whatever the handler receives must come from it.
        z += bekannten_ordner_oeffnen("temp") ? "1" : "0";
        return z;
    });
    // Three digits for the folder words, three for the settings words, then the 1 for "temp".
    // "Temp" and "temp " give 0: the words must match exactly, including case and spaces.
    EXPECT_EQ(aus, "0000001");
    EXPECT_EQ(uri_zu_bytes(s.abwarten()), tmp.pfad());
}

// ---- showing in the file manager ------------------------------------------------------
// A private bus daemon for one case, ended by its own process id.
struct Bus {
    std::string adresse;
    pid_t pid = 0;
    Bus() {
        // With --fork the command returns once the daemon is in the background, leaving the
        // address and then the process id on two lines. If it cannot start, both stay empty and
        // the case is skipped.
        std::string aus = befehl("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
        std::stringstream s(aus);
        std::string pid_text;
        std::getline(s, adresse);
        std::getline(s, pid_text);
        if (!pid_text.empty()) pid = static_cast<pid_t>(std::stol(pid_text));
    }
    ~Bus() {
        // kill with 0 would signal the caller's whole process group, the test run included.
        if (pid > 0) ::kill(pid, SIGTERM);
    }
};

// Owns org.freedesktop.FileManager1 on its own connection and records the
// URIs of every ShowItems call.
struct FalscherDateimanager {
    GMainContext* kontext = g_main_context_new();
    GMainLoop* schleife = g_main_loop_new(kontext, FALSE);
    std::thread faden;
    std::string empfangen;
    // Guards `empfangen` and `bereit`, which the bus thread writes and the test's thread reads.
    std::mutex m;
    bool bereit = false;
    std::condition_variable cv;

    static void aufruf(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* methode,
                       GVariant* werte, GDBusMethodInvocation* frage, gpointer selbst) {
        auto* d = static_cast<FalscherDateimanager*>(selbst);
        if (std::string(methode) == "ShowItems") {
            GVariantIter* it = nullptr;
            const gchar* start = nullptr;
            // The iterator is owned here and freed below; `start` and `uri` only point into
            // `werte`, hence the copy into a std::string.
            g_variant_get(werte, "(as&s)", &it, &start);
            const gchar* uri = nullptr;
            std::lock_guard<std::mutex> g(d->m);
            while (g_variant_iter_next(it, "&s", &uri))
                d->empfangen += std::string(uri) + "\n";
            g_variant_iter_free(it);
        }
        // Replies only after the URIs are stored, so a caller that waited for the answer finds
        // them recorded.
        g_dbus_method_invocation_return_value(frage, nullptr);
    }

    explicit FalscherDateimanager(const std::string& adresse) {
        faden = std::thread([this, adresse] {
            // Must come before the connection and the registration: GDBus delivers method calls to
            // the context that was the thread's default at registration, and `schleife` runs only
            // this one.
            g_main_context_push_thread_default(kontext);
            GDBusConnection* c = g_dbus_connection_new_for_address_sync(
                adresse.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
            static const char* xml = "<node><interface name='org.freedesktop.FileManager1'>"
                                     "<method name='ShowItems'><arg type='as' direction='in'/>"
                                     "<arg type='s' direction='in'/></method></interface></node>";
            GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
            static const GDBusInterfaceVTable tabelle = {aufruf, nullptr, nullptr, {}};
            if (c) {
                // The object is registered before the name is requested, so a caller that finds
                // the name also finds the object.
                g_dbus_connection_register_object(c, "/org/freedesktop/FileManager1", info->interfaces[0],
                                                  &tabelle, this, nullptr, nullptr);
                GVariant* r = g_dbus_connection_call_sync(
                    c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
                if (r) g_variant_unref(r);
            }
            {
                std::lock_guard<std::mutex> g(m);
                // Set even when the connection failed, otherwise the constructor would wait
                // forever.
                bereit = true;
            }
            cv.notify_all();
            g_main_loop_run(schleife);
            g_dbus_node_info_unref(info);
            if (c) g_object_unref(c);
        });
        std::unique_lock<std::mutex> g(m);
        // The predicate covers a notification sent before this wait begins.
        cv.wait(g, [this] { return bereit; });
    }
    ~FalscherDateimanager() {
        g_main_loop_quit(schleife);
        // The thread uses the loop and its context until it ends, so both are released only after
        // the join.
        faden.join();
        g_main_loop_unref(schleife);
        g_main_context_unref(kontext);
    }
};

TEST(SchaleLinux, ShowAsksTheFileManagerElseOpensTheParentFolder) {
    Schreibtisch s;
    TempOrdner t;
    const std::string pfad = t / "zeig $(mich) \"bitte\"\n\xfe.txt";
    datei_schreiben(pfad, "x");
    Bus bus;
    if (bus.adresse.empty()) GTEST_SKIP() << "no dbus-daemon to start a private bus";
    const std::string aus = im_kindprozess([&] {
        s.setzen();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.adresse.c_str(), 1);
        FalscherDateimanager fm(bus.adresse);
        const bool ok = im_dateimanager_zeigen(bytes_zu_utf16(pfad));
        // Declared after `fm`, so the lock is released before the destructor of `fm` joins the
        // thread and the mutex goes away.
        std::lock_guard<std::mutex> g(fm.m);
        return std::string(ok ? "ja|" : "nein|") + fm.empfangen;
    });
    ASSERT_EQ(aus.substr(0, 3), "ja|") << aus;
    EXPECT_EQ(uri_zu_bytes(aus.substr(3, aus.size() - 4)), pfad);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(lesen(s.empfangen), "") << "the folder is not opened as well";

    // Without a file manager on the bus: the parent folder opens instead.
    const std::string ohne = im_kindprozess([&] {
        // A second child, so neither GLib's state nor the fake file manager carries over. The bus
        // still runs, but nobody owns the file manager's name on it.
        s.setzen();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.adresse.c_str(), 1);
        return std::string(im_dateimanager_zeigen(bytes_zu_utf16(pfad)) ? "ja" : "nein");
    });
    EXPECT_EQ(ohne, "ja");
    // The check above found nothing received so far, so this result belongs to the second call.
    EXPECT_EQ(uri_zu_bytes(s.abwarten()), t.pfad());
}

} // namespace
