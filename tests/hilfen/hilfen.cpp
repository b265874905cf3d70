#include "hilfen/hilfen.hpp"

#ifndef _WIN32
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempOrdner::TempOrdner() {
    fs::path basis = fs::temp_directory_path();
    std::random_device rd;
    for (int versuch = 0; versuch < 100; ++versuch) {
        fs::path p = basis / ("quarn-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            pfad_ = p.string();
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempOrdner::~TempOrdner() {
    std::error_code ec;
#ifndef _WIN32
    // Tests may leave folders without permissions behind.
    std::system(("chmod -R u+rwx " + shell_wort(pfad_) + " 2>/dev/null").c_str());
#endif
    fs::remove_all(pfad_, ec);
}

void ordner_anlegen(const std::string& pfad) {
    fs::create_directories(pfad);
}

void datei_schreiben(const std::string& pfad, const std::string& inhalt) {
    fs::path p(pfad);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << inhalt;
}

std::string datei_lesen(const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string shell_wort(const std::string& s) {
    std::string z = "'";
    for (char c : s) {
        if (c == '\'')
            z += "'\\''";
        else
            z += c;
    }
    return z + "'";
}

std::string befehl(const std::string& kommando, int* status) {
    std::string aus;
    FILE* p = popen(kommando.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return aus;
    }
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        aus.append(buf, n);
    int s = pclose(p);
    if (status) *status = s;
    return aus;
}

#ifndef _WIN32
bool vorhanden(const std::string& pfad) {
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0;
}

std::string im_kindprozess(const std::function<std::string()>& f) {
    int p[2];
    if (::pipe(p) != 0) return "skip: no pipe";
    pid_t kind = ::fork();
    if (kind < 0) return "skip: no child process";
    if (kind == 0) {
        ::close(p[0]);
        std::string aus;
        try {
            aus = f();
        } catch (const std::exception& e) {
            aus = std::string("exception: ") + e.what();
        }
        (void)!::write(p[1], aus.data(), aus.size());
        ::_exit(0);
    }
    ::close(p[1]);
    std::string aus;
    char puffer[4096];
    ssize_t n;
    while ((n = ::read(p[0], puffer, sizeof puffer)) > 0)
        aus.append(puffer, static_cast<std::size_t>(n));
    ::close(p[0]);
    int status = 0;
    ::waitpid(kind, &status, 0);
    if (!WIFEXITED(status)) aus += " (child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    return aus;
}

std::string als_nobody(const std::function<std::string()>& f) {
    return im_kindprozess([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("skip: cannot become nobody: ") + std::strerror(errno);
        return f();
    });
}

std::string im_mount_namensraum(const std::function<std::string()>& f) {
    return im_kindprozess([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("skip: mount: ") + std::strerror(errno);
        return f();
    });
}

Platte::Platte(int mib) {
    ordner_anlegen(punkt);
    ::chmod(t.pfad().c_str(), 0755);
    befehl("truncate -s " + std::to_string(mib) + "M " + shell_wort(bild) + " && mkfs.ext4 -q -F " +
           shell_wort(bild) + " 2>&1");
}

std::string Platte::einhaengen(const std::string& art) const {
    int st = 0;
    std::string aus =
        art == "tmpfs" ? befehl("mount -t tmpfs tmpfs " + shell_wort(punkt) + " 2>&1", &st)
                       : befehl("mount -o loop " + shell_wort(bild) + " " + shell_wort(punkt) + " 2>&1", &st);
    return st == 0 ? "" : "skip: mounting refused: " + aus;
}
#endif
