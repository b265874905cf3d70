// The duplicate finder on real files: its digests against b3sum over the
// same byte ranges, files that changed, FIFOs, links, rights and odd names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <set>

#include "hilfen/hilfen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

std::string zufall(std::size_t n, uint32_t saat) {
    std::mt19937 z(saat);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(z());
    return s;
}

std::string hex(const Digest& d) {
    static const char* z = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += z[b >> 4];
        s += z[b & 15];
    }
    return s;
}

DuplikatKandidat kandidat(const std::string& pfad, uint64_t groesse, uint32_t id) {
    return {bytes_zu_utf16(pfad), groesse, 0, id};
}

// The shell's own view of the bytes of a stage-1 sample.
std::string b3sum_von(const std::string& kommando) {
    int status = 0;
    std::string aus = befehl("(" + kommando + ") | b3sum --no-names", &status);
    EXPECT_EQ(status, 0) << kommando;
    return aus.substr(0, 64);
}

// Runs `f` with a deadline: a call that blocks fails the test instead of
// hanging it.
template <class F> auto mit_frist(F f) {
    auto zukunft = std::async(std::launch::async, f);
    if (zukunft.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked";
        std::_Exit(1);
    }
    return zukunft.get();
}

TEST(HashOpen, DigestsEqualB3sumOverTheRangesEachStageReads) {
    TempOrdner t;
    for (std::size_t n : {1u, 4096u, 65536u, 65537u, 131072u, 131073u, 200000u, 3u * 1048576u + 5u}) {
        const std::string pfad = t / ("f" + std::to_string(n));
        datei_schreiben(pfad, zufall(n, static_cast<uint32_t>(n)));
        const std::string q = shell_wort(pfad);
        const std::string erwartet1 = n <= 2 * STICHPROBE
                                          ? b3sum_von("cat " + q)
                                          : b3sum_von("head -c 65536 " + q + "; tail -c 65536 " + q);
        DuplikatLauf lauf;
        Stichprobe s = stichprobe_hashen(kandidat(pfad, n, 1), lauf, hash_zugang());
        ASSERT_EQ(s.stand, Probenstand::mit_kennung) << n;
        EXPECT_EQ(hex(s.digest), erwartet1) << n;

        struct stat st;
        ASSERT_EQ(::stat(pfad.c_str(), &st), 0);
        EXPECT_EQ(s.seriennummer, static_cast<uint64_t>(st.st_dev));
        EXPECT_EQ(s.kennung, static_cast<uint64_t>(st.st_ino));

        Vollpruefung v = voll_hashen(7, kandidat(pfad, n, 1), lauf, hash_zugang());
        EXPECT_EQ(v.index, 7u);
        ASSERT_TRUE(v.digest) << n;
        EXPECT_EQ(hex(*v.digest), b3sum_von("cat " + q)) << n;
        EXPECT_EQ(lauf.erledigt.load(), 1 + n) << "one file in stage 1, its bytes in stage 2";
    }
}

// Files that changed since the scan, small and large, and things that are no
// regular file under a candidate's name: none is ever grouped, none blocks.
TEST(HashOpen, ChangedFilesAndNonFilesAreUnreadableAndNeverBlock) {
    TempOrdner t;
    // Each pair has contents of its own, so only a pair could form a group.
    std::vector<DuplikatKandidat> k;
    uint32_t saat = 1;
    auto paar = [&](const std::string& name, std::size_t n,
                    const std::function<void(const std::string&)>& zweite) {
        const std::string inhalt = zufall(n, saat++);
        datei_schreiben(t / (name + "1"), inhalt);
        zweite(inhalt);
        k.push_back(kandidat(t / (name + "1"), n, static_cast<uint32_t>(k.size())));
        k.push_back(kandidat(t / (name + "2"), n, static_cast<uint32_t>(k.size())));
    };
    auto als = [&](const std::string& name, auto aendern) {
        return [&t, name, aendern](const std::string& inhalt) { datei_schreiben(t / name, aendern(inhalt)); };
    };
    paar("klein-gewachsen", 1000, als("klein-gewachsen2", [](std::string s) { return s + "x"; }));
    paar("gross-gewachsen", 300000, als("gross-gewachsen2", [](std::string s) { return s + "x"; }));
    paar("gross-geschrumpft", 300000, als("gross-geschrumpft2", [](std::string s) {
             s.pop_back();
             return s;
         }));
    // A FIFO nobody writes to, a link to the copy and a folder, each in a copy's place.
    paar("fifo", 1000, [&](const std::string&) { ASSERT_EQ(::mkfifo((t / "fifo2").c_str(), 0644), 0); });
    paar("link", 300000,
         [&](const std::string&) { ASSERT_EQ(::symlink((t / "link1").c_str(), (t / "link2").c_str()), 0); });
    paar("ordner", 1000, [&](const std::string&) { ordner_anlegen(t / "ordner2"); });
    DuplikatLauf lauf;
    auto e = mit_frist([&] { return duplikate_finden(k, 0, lauf, hash_zugang()); });
    ASSERT_TRUE(e.ok()) << e.fehler();
    EXPECT_TRUE(e->gruppen.empty());
    EXPECT_EQ(e->nicht_lesbar, 6u);
    EXPECT_EQ(e->verglichen, k.size());

    // Stage 2 opens only a file of the recorded size too (growth after the
    // open is the finder's own check, tested over fake files).
    DuplikatLauf lauf2;
    datei_schreiben(t / "waechst", zufall(300000 + 5 * VOLL_PUFFER, 3));
    Vollpruefung v = voll_hashen(0, kandidat(t / "waechst", 300000, 0), lauf2, hash_zugang());
    EXPECT_FALSE(v.digest);
    EXPECT_EQ(lauf2.erledigt.load(), 0u) << "nothing read";
}

TEST(HashOpen, AFileNobodyMayReadIsUnreadable) {
    TempOrdner t;
    const std::string inhalt = zufall(5000, 4);
    for (const char* n : {"a", "b", "c"})
        datei_schreiben(t / n, inhalt);
    ASSERT_EQ(::chmod((t / "b").c_str(), 0600), 0);
    std::string aus = als_nobody([&] {
        std::vector<DuplikatKandidat> k = {kandidat(t / "a", 5000, 1), kandidat(t / "b", 5000, 2),
                                           kandidat(t / "c", 5000, 3)};
        DuplikatLauf lauf;
        auto e = duplikate_finden(k, 0, lauf, hash_zugang());
        if (!e) return "fehler " + e.fehler();
        std::string s = "nicht_lesbar=" + std::to_string(e->nicht_lesbar) + " gruppen=";
        for (auto& g : e->gruppen)
            for (uint32_t id : g.ids)
                s += std::to_string(id);
        return s;
    });
    if (aus.rfind("skip", 0) == 0) GTEST_SKIP() << aus;
    EXPECT_EQ(aus, "nicht_lesbar=1 gruppen=13");
}

// Hard links and names that are no valid UTF-8, through the real walk: a
// further link of a file is never compared twice, and every name is read
// at its exact bytes.
TEST(HashOpen, TheRealWalkHardLinksOnceAndOddNamesAtTheirBytes) {
    TempOrdner t;
    const std::string inhalt = zufall(150000, 5);
    ordner_anlegen(t / "baum");
    datei_schreiben(t / "baum/original", inhalt);
    ASSERT_EQ(::link((t / "baum/original").c_str(), (t / "baum/zweiter-link").c_str()), 0);
    datei_schreiben(t / "baum/kopie-\xff\xfe.bin", inhalt);
    datei_schreiben(t / "baum/\xc3(", inhalt);
    datei_schreiben(t / "baum/einzeln", zufall(150000, 6));

    Fortschritt f;
    auto baum = normal_suchen(t / "baum", true, f, Schutzregeln{});
    ASSERT_TRUE(baum.ok()) << baum.fehler();
    Kandidatenwahl w = duplikat_kandidaten(baum.wert(), 1);
    DuplikatLauf lauf;
    auto e = duplikate_finden(w.kandidaten, w.cloud, lauf, hash_zugang());
    ASSERT_TRUE(e.ok()) << e.fehler();
    EXPECT_EQ(e->nicht_lesbar, 0u);
    ASSERT_EQ(e->gruppen.size(), 1u);
    std::set<std::string> namen;
    for (uint32_t id : e->gruppen[0].ids)
        namen.insert(utf16_zu_bytes(baum.wert().name_von(id)));
    // One of the two links, and both odd names exactly as on disk.
    EXPECT_EQ(namen.size(), 3u);
    EXPECT_TRUE(namen.count("kopie-\xff\xfe.bin"));
    EXPECT_TRUE(namen.count("\xc3("));
    EXPECT_TRUE(namen.count("original") + namen.count("zweiter-link") == 1);

    // Two candidate paths to one inode, as a tree without the hard-link mark
    // would give them: compared once, so no group of the two.
    std::vector<DuplikatKandidat> k = {kandidat(t / "baum/original", inhalt.size(), 1),
                                       kandidat(t / "baum/zweiter-link", inhalt.size(), 2)};
    DuplikatLauf lauf2;
    auto e2 = duplikate_finden(k, 0, lauf2, hash_zugang());
    ASSERT_TRUE(e2.ok());
    EXPECT_TRUE(e2->gruppen.empty());
    EXPECT_EQ(e2->nicht_lesbar, 0u);
}

TEST(HashOpen, APathLongerThanTheKernelTakesAtOnce) {
    TempOrdner t;
    // Made one folder at a time relative to a handle: the whole path is
    // too long for a single call.
    std::string pfad = t.pfad();
    int cur = ::open(t.pfad().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cur, 0);
    const std::string name(200, 'o');
    while (pfad.size() < 5000) {
        ASSERT_EQ(::mkdirat(cur, name.c_str(), 0755), 0);
        int neu = ::openat(cur, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(cur);
        ASSERT_GE(neu, 0);
        cur = neu;
        pfad += "/" + name;
    }
    const std::string inhalt = zufall(1000, 8);
    int fd = ::openat(cur, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(cur);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
    ::close(fd);
    DuplikatLauf lauf;
    Vollpruefung v = voll_hashen(0, kandidat(pfad + "/f", inhalt.size(), 0), lauf, hash_zugang());
    EXPECT_TRUE(v.digest);
    // TempOrdner removes what it can; the deep chain goes with rm -r.
    befehl("rm -rf " + shell_wort(t / name));
}

TEST(HashOpen, WhatIsNoRegularFileNeverOpensEvenAtItsOwnSize) {
    TempOrdner t;
    ordner_anlegen(t / "ordner");
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0644), 0);
    for (const std::string& p : {t / "ordner", t / "fifo", std::string("/dev/zero")}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        auto g = hash_zugang().zum_lesen_oeffnen(bytes_zu_utf16(p), static_cast<uint64_t>(st.st_size));
        EXPECT_FALSE(g.ok()) << p << " opened at its recorded size " << st.st_size;
    }
}

} // namespace
