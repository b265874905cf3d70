// The Windows helper: its argument checks, and runs under Wine started
// through ShellExecuteExW (with the plain verb: Wine has no consent prompt).
// This test binary is also the helper, with a stand-in MFT reader, so every
// outcome writes real files through the folder handle: the helper's files
// are created afresh, published by a rename, read with bounds and removed on
// every path.
#include <gtest/gtest.h>

#include <thread>

#include "kern/text.hpp"
#include "mft/helfer.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/ntdll_dateien.hpp"
#include "plattform/windows/ntfs_windows.hpp"
#include "plattform/windows/win_hilfen.hpp"

namespace {

MftTabelle kleine_tabelle() {
    MftTabelle t = mft_tabelle_neu(7);
    t.eintraege[5].benutzt = 1;
    t.eintraege[5].ordner = 1;
    t.eintraege[6].benutzt = 1;
    t.eintraege[6].groesse = 42;
    t.eintraege[6].eltern = 5;
    t.eintraege[6].namensraum = 1;
    t.eintraege[6].name_laenge = 1;
    t.namen.push_back(u'a');
    return t;
}

// The stand-in readers, chosen by QUARN_TEST_HELFER: "ok" reports progress
// and answers a table, "fehler" fails, "haengen" reports progress and then
// holds until it is stopped; otherwise the real reader.
Ergebnis<MftTabelle> testleser(const std::string& art, Fortschritt& f) {
    f.gesamt.store(99);
    f.gelesen.store(7);
    if (art == "fehler") return Ergebnis<MftTabelle>::fehlschlag("mft:kopf");
    Sleep(art == "haengen" ? 60000 : 600);
    return kleine_tabelle();
}

const int helfer_einstieg = [] {
    auto a = prozess_argumente();
    if (a.size() >= 2 && a[1] == "--mft-helfer") {
        const std::optional<std::string> art = umgebung("QUARN_TEST_HELFER");
        if (!art) ExitProcess(static_cast<UINT>(mft_helfer(a)));
        ExitProcess(static_cast<UINT>(
            mft_helfer_mit(a, [&](const std::string&, Fortschritt& f) { return testleser(*art, f); })));
    }
    return 0;
}();

struct Helferart {
    explicit Helferart(const wchar_t* art) { SetEnvironmentVariableW(L"QUARN_TEST_HELFER", art); }
    ~Helferart() { SetEnvironmentVariableW(L"QUARN_TEST_HELFER", nullptr); }
};

std::string temp() {
    wchar_t b[MAX_PATH + 2] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, b);
    return utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(b), n));
}

// Entries of our helpers left in the temp folder.
int reste(const std::string& muster = "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-*") {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(w(text_zu_utf16(temp() + muster)), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do
        ++n;
    while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

bool da(const std::string& name) {
    return GetFileAttributesW(w(text_zu_utf16(temp() + name))) != INVALID_FILE_ATTRIBUTES;
}

std::string inhalt(const std::string& name) {
    auto t = kleine_datei_lesen(temp() + name, 1 << 20);
    return t ? *t : "<keine>";
}

void schreiben(const std::string& name, const std::string& text) {
    HANDLE h = CreateFileW(w(text_zu_utf16(temp() + name)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

std::u16string temp16() {
    std::string t = temp();
    t.pop_back();
    return text_zu_utf16(t);
}

// One helper run through helfer_starten with files of scan `nr`; `unterwegs`
// sees the files while the helper runs, until it answers true.
struct Lauf {
    std::shared_ptr<Helferdateien> dateien;
    Ergebnis<Helferlauf> ergebnis = Ergebnis<Helferlauf>::fehlschlag("nicht gelaufen");
};
Lauf laufen(uint64_t nr, Fortschritt& f,
            const std::function<bool(const Helferdateien&)>& unterwegs = nullptr) {
    Lauf l;
    auto d = helferdateien_anlegen(nr);
    EXPECT_TRUE(d) << d.fehler();
    if (!d) return l;
    l.dateien = d.wert();
    std::thread t(
        [&] { l.ergebnis = helfer_starten("\\\\.\\C:", programmpfad(), {}, 0, f, l.dateien.get()); });
    if (unterwegs) {
        for (int i = 0; i < 400 && !unterwegs(*l.dateien); ++i)
            Sleep(25);
    }
    t.join();
    return l;
}

} // namespace

TEST(WindowsHelfer, ArgumentsAsTheEdgeListSays) {
    const std::string t = temp();
    const auto kanonisch = kanonischer_pfad(t.substr(0, t.size() - 1));
    ASSERT_TRUE(kanonisch);
    CreateDirectoryW(w(text_zu_utf16(t + "unter")), nullptr);
    struct F {
        std::vector<std::string> a;
        bool gueltig;
    };
    const std::vector<F> faelle = {
        {{"q", "--mft-helfer", "c", t + "quarn-mft-1-2.bin"}, true},
        {{"q", "--mft-helfer", "Cx", t + "quarn-mft-1-2.bin"}, true},
        {{"q", "--mft-helfer", "1", t + "quarn-mft-1-2.bin"}, false},
        {{"q", "--mft-helfer", "", t + "quarn-mft-1-2.bin"}, false},
        {{"q", "--mft-helfer", "c"}, false},
        {{"q", "--mft-helfer", "c", t + "unter\\quarn-mft-1-2.bin"}, false},
        {{"q", "--mft-helfer", "c", t + "quarn-mft-1.txt"}, false},
        {{"q", "--mft-helfer", "c", t + "quarn-mft-.bin"}, true},
        {{"q", "--mft-helfer", "c", t + "quarn-mft.bin"}, false},
    };
    for (const F& f : faelle)
        EXPECT_EQ(helfer_argumente_gueltig(f.a, kanonisch), f.gueltig) << f.a.back() << " " << f.a[2];
    EXPECT_EQ(mft_helfer({"q", "--mft-helfer", "1", t + "quarn-mft-1-2.bin"}), HELFER_ARGUMENTE);
    EXPECT_EQ(reste("quarn-mft-1-2.*"), 0) << "refused arguments write nothing";
}

TEST(WindowsHelfer, TheResultFileIsNamedByProcessAndScan) {
    auto d = helferdateien_anlegen(4711);
    ASSERT_TRUE(d) << d.fehler();
    EXPECT_EQ(d.wert()->ergebnispfad(),
              temp() + "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-4711.bin");
    Fortschritt f;
    auto ohne = helfer_starten("\\\\.\\C:", programmpfad(), {}, 0, f, nullptr);
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.fehler(), "helferdateien");
}

TEST(WindowsHelfer, ASuccessfulRunShowsItsProgressAndPublishesItsResult) {
    Helferart art(L"ok");
    Fortschritt f;
    std::string stand;
    Lauf l = laufen(1, f, [&](const Helferdateien& d) {
        stand = d.stand_lesen().value_or("");
        return stand == "7 99";
    });
    EXPECT_EQ(stand, "7 99") << "the progress file read while the helper runs";
    EXPECT_EQ(f.gesamt.load(), 0u) << "the progress is the ticker's to read, not the starter's";
    ASSERT_TRUE(l.ergebnis) << l.ergebnis.fehler();
    EXPECT_EQ(l.ergebnis->code, HELFER_OK);
    const std::string stamm = "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-1";
    EXPECT_FALSE(da(stamm + ".teil")) << "renamed, not copied";
    auto b = l.dateien->ergebnis_lesen();
    ASSERT_TRUE(b);
    auto t = helferdatei_lesen(*b);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->eintraege.size(), 7u);
    EXPECT_EQ(t->eintraege[6].groesse, 42u);
    l.dateien->stand_loeschen();
    l.dateien->ergebnis_loeschen();
    EXPECT_EQ(reste(), 0);
}

TEST(WindowsHelfer, AnOversizedOrTruncatedResultIsRefusedAndRemoved) {
    Helferart art(L"ok");
    const std::string stamm = "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-8";
    for (bool zu_gross : {true, false}) {
        SCOPED_TRACE(zu_gross ? "oversized" : "truncated");
        // The table's file is 24 + 7 * 44 + 2 bytes: the bound one byte short
        // of it, or room to spare for the truncated file.
        auto d = helferdateien_in(temp16(), text_zu_utf16(stamm), zu_gross ? 24 + 7 * 44 + 1 : 1 << 20);
        ASSERT_TRUE(d);
        Fortschritt f;
        auto lauf = helfer_starten("\\\\.\\C:", programmpfad(), {}, 0, f, d.get());
        ASSERT_TRUE(lauf) << lauf.fehler();
        ASSERT_EQ(lauf->code, HELFER_OK);
        if (!zu_gross) {
            HANDLE h = CreateFileW(w(text_zu_utf16(temp() + stamm + ".bin")), GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            LARGE_INTEGER kurz;
            kurz.QuadPart = 24 + 7 * 44;
            SetFilePointerEx(h, kurz, nullptr, FILE_BEGIN);
            SetEndOfFile(h);
            CloseHandle(h);
        }
        auto b = d->ergebnis_lesen();
        if (zu_gross)
            EXPECT_FALSE(b) << "read past the bound";
        else
            EXPECT_TRUE(b && !helferdatei_lesen(*b)) << "a truncated result decodes";
        d.reset();
        EXPECT_EQ(reste(stamm + ".*"), 0);
    }
}

TEST(WindowsHelfer, EveryOutcomeLeavesNoFileBehind) {
    struct F {
        const wchar_t* art;
        int code;
    };
    // The real reader first: Wine serves no NTFS volume.
    for (const F& fall : {F{nullptr, HELFER_FEHLER}, F{L"fehler", HELFER_FEHLER}, F{L"ok", HELFER_OK}}) {
        SCOPED_TRACE(fall.art ? utf16_zu_text(reinterpret_cast<const char16_t*>(fall.art)) : "mft_lesen");
        std::optional<Helferart> art;
        if (fall.art) art.emplace(fall.art);
        Fortschritt f;
        Lauf l = laufen(2, f);
        ASSERT_TRUE(l.ergebnis) << l.ergebnis.fehler();
        EXPECT_EQ(l.ergebnis->code, fall.code);
        l.dateien.reset();
        EXPECT_EQ(reste(), 0);
    }
}

TEST(WindowsHelfer, ACancelStopsTheHelperAndRemovesItsFiles) {
    Helferart art(L"haengen");
    Fortschritt f;
    const DWORD start = GetTickCount();
    bool stand_gesehen = false;
    Lauf l = laufen(3, f, [&](const Helferdateien& d) {
        if (!stand_gesehen && d.stand_lesen()) {
            stand_gesehen = true;
            f.abbrechen.store(true);
        }
        return stand_gesehen;
    });
    EXPECT_TRUE(stand_gesehen);
    ASSERT_FALSE(l.ergebnis);
    EXPECT_EQ(l.ergebnis.fehler(), "abgebrochen");
    EXPECT_LT(GetTickCount() - start, 15000u) << "terminated, not waited for";
    l.dateien.reset();
    EXPECT_EQ(reste(), 0);
}

TEST(WindowsHelfer, FilesOfTheNameAreNeverOpenedOrTruncated) {
    const std::string stamm = "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-5";
    schreiben(stamm + ".teil", "fremd");
    schreiben(stamm + ".stand", "fremd");
    const auto ordner = Ordnergriff::oeffnen(temp16());
    ASSERT_TRUE(ordner);
    uint32_t status = 0;
    EXPECT_FALSE(ordner->anlegen(text_zu_utf16(stamm + ".teil"), GENERIC_WRITE, 0, status));
    EXPECT_EQ(status, ntdll::NAME_BESETZT);
    // The helper in this process: its result cannot be created, so it fails,
    // and neither file it found is changed.
    auto a = std::vector<std::string>{"q", "--mft-helfer", "c", temp() + stamm + ".bin"};
    EXPECT_EQ(mft_helfer_mit(a, [](const std::string&, Fortschritt& f) { return testleser("ok", f); }),
              HELFER_FEHLER);
    EXPECT_EQ(inhalt(stamm + ".teil"), "fremd");
    EXPECT_EQ(inhalt(stamm + ".stand"), "fremd");
    EXPECT_FALSE(da(stamm + ".bin"));
    // A result of the name already there is replaced by the rename, as itself.
    DeleteFileW(w(text_zu_utf16(temp() + stamm + ".teil")));
    schreiben(stamm + ".bin", "alt");
    EXPECT_EQ(mft_helfer_mit(a, [](const std::string&, Fortschritt& f) { return testleser("ok", f); }),
              HELFER_OK);
    const std::string neu = inhalt(stamm + ".bin");
    EXPECT_TRUE(helferdatei_lesen(Bytes(reinterpret_cast<const uint8_t*>(neu.data()), neu.size())));
    helferdateien_in(temp16(), text_zu_utf16(stamm), 1 << 20).reset();
    EXPECT_EQ(reste(stamm + ".*"), 0);
}

TEST(WindowsHelfer, ReadsAreBoundedAndTakeOnlyPlainFiles) {
    const std::string stamm = "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-6";
    auto d = helferdateien_in(temp16(), text_zu_utf16(stamm), 1000);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->stand_lesen()) << "missing";
    schreiben(stamm + ".bin", std::string(1000, 'q'));
    ASSERT_TRUE(d->ergebnis_lesen());
    EXPECT_EQ(d->ergebnis_lesen()->size(), 1000u) << "at the bound itself";
    schreiben(stamm + ".bin", std::string(1001, 'q'));
    EXPECT_FALSE(d->ergebnis_lesen()) << "one byte past the bound";
    schreiben(stamm + ".stand", std::string(4096, '1'));
    EXPECT_TRUE(d->stand_lesen());
    schreiben(stamm + ".stand", std::string(4097, '1'));
    EXPECT_FALSE(d->stand_lesen());
    schreiben(stamm + ".stand", "12 3");
    EXPECT_EQ(d->stand_lesen(), "12 3");
    // A folder under the name is no file, and is left alone on removal.
    d->stand_loeschen();
    ASSERT_TRUE(CreateDirectoryW(w(text_zu_utf16(temp() + stamm + ".stand")), nullptr));
    EXPECT_FALSE(d->stand_lesen());
    d->stand_loeschen();
    EXPECT_TRUE(da(stamm + ".stand"));
    RemoveDirectoryW(w(text_zu_utf16(temp() + stamm + ".stand")));
    d.reset();
    EXPECT_EQ(reste(stamm + ".*"), 0);
}

TEST(WindowsHelfer, ALinkUnderTheNameIsNeverFollowed) {
    const std::string stamm = "quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-7";
    const std::u16string ziel =
        text_zu_utf16(temp() + "quarn-linkziel-" + std::to_string(GetCurrentProcessId()));
    schreiben("quarn-linkziel-" + std::to_string(GetCurrentProcessId()), "12 34");
    const std::u16string link = text_zu_utf16(temp() + stamm + ".stand");
    const BOOLEAN gemacht = CreateSymbolicLinkW(w(link), w(ziel), 0x2 /* unprivileged */);
    const DWORD a = GetFileAttributesW(w(link));
    if (!gemacht || a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DeleteFileW(w(link));
        DeleteFileW(w(ziel));
        GTEST_SKIP() << "this Wine makes no symbolic link (CreateSymbolicLinkW answered " << int(gemacht)
                     << ", attributes " << a << ")";
    }
    auto d = helferdateien_in(temp16(), text_zu_utf16(stamm), 1000);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->stand_lesen()) << "read through the link";
    const auto ordner = Ordnergriff::oeffnen(temp16());
    uint32_t status = 0;
    EXPECT_FALSE(ordner->anlegen(text_zu_utf16(stamm + ".stand"), GENERIC_WRITE, 0, status));
    d.reset();
    EXPECT_EQ(GetFileAttributesW(w(link)), INVALID_FILE_ATTRIBUTES) << "the link itself removed";
    EXPECT_EQ(inhalt("quarn-linkziel-" + std::to_string(GetCurrentProcessId())), "12 34")
        << "its target kept";
    DeleteFileW(w(ziel));
}

TEST(WindowsHelfer, TheFolderIsRefusedWhenItIsAJunction) {
    // A folder reached through a reparse point is not held as the helper's folder.
    WinOrdner o;
    const std::u16string echt = o / u"echt";
    const std::u16string verbindung = o / u"verbindung";
    win_ordner(echt);
    ASSERT_TRUE(Ordnergriff::oeffnen(echt));
    const BOOLEAN gemacht = CreateSymbolicLinkW(w(verbindung), w(echt), 0x1 | 0x2);
    const DWORD a = GetFileAttributesW(w(verbindung));
    if (!gemacht || a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this Wine makes no folder link (CreateSymbolicLinkW answered " << int(gemacht)
                     << ", attributes " << a << ")";
    EXPECT_FALSE(Ordnergriff::oeffnen(verbindung));
}

// Wine makes no Windows link, but it serves Unix ones: links_pflanzen.sh
// plants, under the stem in QUARN_TEST_UNIXLINKS, a link to a file (.stand),
// a dangling link (.teil) and a link to a folder (.bin) in the temp folder,
// runs this test and then checks what the links point to. Removal is left
// out: Wine opens a Unix link as what it points to even when asked for the
// link itself, which Windows does not.
TEST(WindowsHelfer, UnixLinksUnderTheNamesAreNeverWrittenThrough) {
    const std::optional<std::string> stamm = umgebung("QUARN_TEST_UNIXLINKS");
    if (!stamm) GTEST_SKIP() << "run by links_pflanzen.sh, which plants the links";
    const auto ordner = Ordnergriff::oeffnen(temp16());
    ASSERT_TRUE(ordner);
    for (const char* endung : {".stand", ".teil", ".bin"}) {
        SCOPED_TRACE(endung);
        uint32_t status = 0;
        EXPECT_FALSE(ordner->anlegen(text_zu_utf16(*stamm + endung), GENERIC_WRITE, 0, status))
            << "created through a planted link";
    }
    // The helper itself: neither its progress nor its result goes through them.
    auto a = std::vector<std::string>{"q", "--mft-helfer", "c", temp() + *stamm + ".bin"};
    EXPECT_EQ(mft_helfer_mit(a, [](const std::string&, Fortschritt& f) { return testleser("ok", f); }),
              HELFER_FEHLER);
    EXPECT_FALSE(ordner->lesen(text_zu_utf16(*stamm + ".bin"), 1 << 20)) << "a folder is no result";
}
