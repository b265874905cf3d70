#include "hilfen/hilfen.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

void ordner_anlegen(const std::string& pfad) { fs::create_directories(pfad); }

void datei_schreiben(const std::string& pfad, const std::string& inhalt) {
    fs::path p(pfad);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << inhalt;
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
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) aus.append(buf, n);
    int s = pclose(p);
    if (status) *status = s;
    return aus;
}
