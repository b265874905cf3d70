// The Win32 folder lister and the walk over it, on folders made by the tests.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "kern/text.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/win_hilfen.hpp"

namespace {

struct Liste {
    std::unique_ptr<std::byte[]> puffer{new std::byte[LESEPUFFER_GROESSE]};
    Ordnerliste liste;
    uint32_t code = 0;
    explicit Liste(const std::u16string& pfad) {
        code = datei_lister().ordner_lesen(pfad, puffer.get(), liste);
    }
    std::map<std::u16string, Ordnereintrag> nach_name() const {
        std::map<std::u16string, Ordnereintrag> m;
        for (const auto& e : liste.eintraege)
            m.emplace(std::u16string(liste.name(e)), e);
        return m;
    }
};

struct Datei {
    std::u16string name;
    uint64_t groesse;
    bool daten;
};

// Names the Windows build must carry unchanged: accents, CJK, a character
// outside the BMP (a surrogate pair), a blank and a dot-name.
const Datei DATEIEN[] = {
    {u"eins.bin", 12345, true},  {u"Straße ÄÖÜ.txt", 333, true},
    {u"日本語.dat", 4096, true}, {u"x\U0001F600y", 1, true},
    {u"leer", 0, true},          {u"mit blank", 77, true},
    {u".punkt", 5, true},        {u"gross.img", 3'000'000'000ULL, false}, // past 32 bits, no data blocks
};

TEST(OrdnerLesen, EintraegeWieAngelegt) {
    WinOrdner t;
    for (const Datei& d : DATEIEN)
        win_datei(t / d.name, d.groesse, d.daten);
    win_ordner(t / u"unter");
    win_ordner(t / u"Ördner 😀");
    win_datei(t / u"unter\\nicht_hier", 10); // one level down: not part of this listing

    Liste l(t.pfad());
    ASSERT_EQ(l.code, 0u);
    auto m = l.nach_name();
    EXPECT_EQ(m.size(), std::size(DATEIEN) + 2) << "no \".\", \"..\" or entries of subfolders";
    EXPECT_FALSE(m.count(u".") || m.count(u".."));

    for (const Datei& d : DATEIEN) {
        SCOPED_TRACE(utf16_zu_text(d.name));
        ASSERT_TRUE(m.count(d.name));
        const Ordnereintrag& e = m[d.name];
        EXPECT_EQ(e.groesse, d.groesse);
        EXPECT_EQ(e.attribute & FILE_ATTRIBUTE_DIRECTORY, 0u);
        EXPECT_GE(e.belegt, 0u);
    }
    for (const char16_t* o : {u"unter", u"Ördner 😀"}) {
        ASSERT_TRUE(m.count(o));
        EXPECT_NE(m[o].attribute & FILE_ATTRIBUTE_DIRECTORY, 0u);
        EXPECT_EQ(m[o].groesse, 0u);
    }

    // Attributes, times and ids agree with what each entry's own calls report.
    for (const auto& [name, e] : m) {
        SCOPED_TRACE(utf16_zu_text(name));
        WIN32_FILE_ATTRIBUTE_DATA ad{};
        ASSERT_TRUE(GetFileAttributesExW(w(t / name), GetFileExInfoStandard, &ad));
        const DWORD maske = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_REPARSE_POINT;
        EXPECT_EQ(e.attribute & maske, ad.dwFileAttributes & maske);
        uint64_t zeit = (static_cast<uint64_t>(ad.ftLastWriteTime.dwHighDateTime) << 32) |
                        ad.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(e.zeit, zeit);
        EXPECT_EQ(e.reparse_tag, 0u);
        EXPECT_EQ(e.datei_id, win_kennung(t / name).id);
    }
}

TEST(OrdnerLesen, GesetzteZeitUndAttribute) {
    WinOrdner t;
    win_datei(t / u"alt", 1);
    win_datei(t / u"versteckt", 1);
    // 2001-02-03 04:05:06 UTC as a FILETIME.
    const uint64_t zeit = 126256059060000000ULL;
    HANDLE h = CreateFileW(w(t / u"alt"), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft{static_cast<DWORD>(zeit), static_cast<DWORD>(zeit >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
    if (!SetFileAttributesW(w(t / u"versteckt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) ||
        !(GetFileAttributesW(w(t / u"versteckt")) & FILE_ATTRIBUTE_HIDDEN))
        GTEST_SKIP() << "this Wine prefix cannot store DOS attributes on its file system (no user xattrs)";

    Liste l(t.pfad());
    ASSERT_EQ(l.code, 0u);
    auto m = l.nach_name();
    EXPECT_EQ(m[u"alt"].zeit, zeit);
    EXPECT_EQ(eintrag_flags(m[u"versteckt"].attribute, m[u"versteckt"].reparse_tag, true),
              VERSTECKT | SYSTEM);
    EXPECT_EQ(eintrag_flags(m[u"alt"].attribute, m[u"alt"].reparse_tag, true), 0);
}

TEST(OrdnerLesen, VieleEintraegeUeberMehrereStapel) {
    // 1200 records of about 330 bytes each need three 128 KiB batches.
    WinOrdner t;
    const int N = 1200;
    const std::string lang_(100, 'n');
    for (int i = 0; i < N; ++i) {
        std::string n = lang_ + "_" + std::to_string(i);
        win_datei(t / text_zu_utf16(n), static_cast<uint64_t>(i % 7));
    }
    Liste l(t.pfad());
    ASSERT_EQ(l.code, 0u);
    EXPECT_EQ(l.liste.eintraege.size(), static_cast<std::size_t>(N));
    EXPECT_EQ(l.nach_name().size(), static_cast<std::size_t>(N)) << "an entry came twice";
    uint64_t summe = 0;
    for (const auto& e : l.liste.eintraege)
        summe += e.groesse;
    uint64_t soll = 0;
    for (int i = 0; i < N; ++i)
        soll += static_cast<uint64_t>(i % 7);
    EXPECT_EQ(summe, soll);
}

TEST(OrdnerLesen, Fehlercodes) {
    WinOrdner t;
    win_datei(t / u"datei", 3);
    struct Fall {
        std::u16string pfad;
        const char* warum;
    } faelle[] = {
        {t / u"fehlt", "missing folder"},
        {t / u"fehlt\\tiefer", "missing parent"},
        {t / u"datei", "a file is no folder"},
        {u"Q:\\gibt_es_nicht", "drive that does not exist"},
    };
    for (const Fall& f : faelle) {
        Liste l(f.pfad);
        EXPECT_NE(l.code, 0u) << f.warum;
        EXPECT_NE(l.code, FEHLER_ZUGRIFF) << f.warum;
        EXPECT_LE(l.code, 0xFFFFu) << f.warum;
        EXPECT_TRUE(l.liste.eintraege.empty()) << f.warum;
    }
    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t / u"fehlt"), true, fs, regeln);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.fehler(), "nicht_gefunden");
}

TEST(OrdnerLesen, GesperrterUnterordnerBleibtImBaum) {
    // A folder held open without sharing cannot be opened for listing: the
    // walk keeps it, marks it and goes on.
    WinOrdner t;
    win_datei(t / u"a.txt", 10);
    win_ordner(t / u"zu");
    win_datei(t / u"zu\\innen.txt", 1000);
    HANDLE h = CreateFileW(w(t / u"zu"), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Liste probe(t / u"zu");
    if (probe.code == 0) {
        CloseHandle(h);
        GTEST_SKIP() << "Wine does not enforce share modes on folders, so no listing can be made to fail";
    }
    EXPECT_EQ(probe.code, static_cast<uint32_t>(ERROR_SHARING_VIOLATION));

    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t.pfad()), true, fs, regeln);
    CloseHandle(h);
    ASSERT_TRUE(e) << e.fehler();
    const Baum& b = e.wert();
    EXPECT_EQ(b.gesperrt, 1u);
    EXPECT_EQ(b.knoten[0].dateien, 1u);
    EXPECT_EQ(b.knoten[0].groesse, 10u);
    bool gefunden = false;
    for (uint32_t i = 1; i < b.knoten.size(); ++i)
        if (knoten_name(b, i) == "zu") {
            gefunden = true;
            EXPECT_TRUE(b.knoten[i].flags & GESPERRT);
        }
    EXPECT_TRUE(gefunden);
}

TEST(OrdnerLesen, ZugriffVerweigertWirdZugriff) {
    // A folder whose deletion is pending refuses every new open with
    // ERROR_ACCESS_DENIED, as a folder without rights does.
    WinOrdner t;
    win_ordner(t / u"weg");
    HANDLE h =
        CreateFileW(w(t / u"weg"), DELETE, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILE_DISPOSITION_INFO weg{TRUE};
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &weg, sizeof weg)) {
        CloseHandle(h);
        GTEST_SKIP() << "this Wine cannot mark a folder for deletion";
    }
    Liste l(t / u"weg");
    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t / u"weg"), true, fs, regeln);
    weg.DeleteFile = FALSE;
    SetFileInformationByHandle(h, FileDispositionInfo, &weg, sizeof weg);
    CloseHandle(h);
    if (l.code != FEHLER_ZUGRIFF)
        GTEST_SKIP() << "Wine opens a folder whose deletion is pending (code " << l.code
                     << "), so access is never denied";
    ASSERT_FALSE(e);
    EXPECT_EQ(e.fehler(), "zugriff");
}

TEST(OrdnerLesen, NamenMitPunktAmEndeWoertlich) {
    // Plain Win32 paths lose a trailing dot or blank of their last name; the
    // long form keeps it, so "x." is listed and not its neighbour "x".
    WinOrdner t;
    win_ordner(t / u"x");
    win_datei(t / u"x\\nachbar", 1);
    try {
        win_ordner(t / u"x.");
        win_datei(t / u"x.\\richtig", 2);
        win_ordner(t / u"y ");
        win_datei(t / u"y \\mit_blank", 3);
    } catch (const std::exception& f) {
        GTEST_SKIP() << "Wine cannot make names with a trailing dot or blank here: " << f.what();
    }
    for (const char16_t* name : {u"x.", u"y "}) {
        Liste l(t / name);
        ASSERT_EQ(l.code, 0u) << utf16_zu_text(name);
        ASSERT_EQ(l.liste.eintraege.size(), 1u) << utf16_zu_text(name);
        EXPECT_NE(l.liste.name(l.liste.eintraege[0]), u"nachbar") << utf16_zu_text(name);
    }
    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t.pfad()), true, fs, regeln);
    ASSERT_TRUE(e) << e.fehler();
    EXPECT_EQ(e.wert().knoten[0].dateien, 3u);
    EXPECT_EQ(e.wert().knoten[0].groesse, 6u);
    EXPECT_EQ(e.wert().gesperrt, 0u);
}

// ---- the walk -------------------------------------------------------------

// A folder chain whose full path passes 260 characters, with a file at the bottom.
std::u16string tiefer_pfad(const std::u16string& basis) {
    std::u16string p = basis;
    for (int i = 0; i < 6; ++i) {
        p += u"\\ordner_mit_einem_recht_langen_namen_nummer_" + std::u16string(1, char16_t(u'1' + i)) +
             u"_xxxxxxxx";
        win_ordner(p);
    }
    return p;
}

// Wine sets no 260-character limit on plain paths; the trailing-dot case
// above is what shows that the long form is used.
TEST(OrdnerLesen, PfadLaengerAls260Zeichen) {
    WinOrdner t;
    std::u16string tief = tiefer_pfad(t.pfad());
    ASSERT_GT(tief.size(), 300u);
    win_datei(tief + u"\\unten.txt", 4242);
    for (const std::u16string& p : {tief, lang(tief)}) {
        Liste l(p);
        ASSERT_EQ(l.code, 0u) << utf16_zu_text(p);
        ASSERT_EQ(l.liste.eintraege.size(), 1u);
        EXPECT_EQ(l.liste.name(l.liste.eintraege[0]), u"unten.txt");
        EXPECT_EQ(l.liste.eintraege[0].groesse, 4242u);
    }
}

const Knoten* suchen_nach(const Baum& b, const std::string& name, uint32_t* id = nullptr) {
    for (uint32_t i = 1; i < b.knoten.size(); ++i)
        if (knoten_name(b, i) == name) {
            if (id) *id = i;
            return &b.knoten[i];
        }
    return nullptr;
}

TEST(Walk, ZaehltWasAngelegtWurde) {
    WinOrdner t;
    uint64_t bytes = 0, dateien = 0, ordner = 0;
    auto datei = [&](const std::u16string& p, uint64_t g) {
        win_datei(p, g, g < 1'000'000);
        bytes += g;
        ++dateien;
    };
    auto neu = [&](const std::u16string& p) {
        win_ordner(p);
        ++ordner;
    };
    for (const Datei& d : DATEIEN)
        datei(t / d.name, d.groesse);
    neu(t / u"a");
    neu(t / u"a\\b");
    neu(t / u"leerer_ordner");
    neu(t / u"Ördner 😀");
    datei(t / u"a\\b\\c.txt", 100);
    datei(t / u"Ördner 😀\\ö.txt", 3);
    std::u16string tief = tiefer_pfad(t / u"a");
    ordner += 6;
    datei(tief + u"\\unten.txt", 4242);

    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t.pfad()), true, fs, regeln);
    ASSERT_TRUE(e) << e.fehler();
    const Baum& b = e.wert();
    EXPECT_EQ(b.knoten[0].dateien, dateien);
    EXPECT_EQ(b.knoten[0].groesse, bytes);
    EXPECT_EQ(b.knoten.size(), 1 + dateien + ordner);
    EXPECT_EQ(b.gesperrt, 0u);
    EXPECT_EQ(fs.dateien.load(), dateien);
    EXPECT_EQ(fs.bytes.load(), bytes);
    EXPECT_EQ(fs.ordner.load(), ordner + 1);

    // Names and paths come back exactly, joined with the Windows separator.
    uint32_t id = 0;
    ASSERT_TRUE(suchen_nach(b, "x\xF0\x9F\x98\x80y", &id));
    EXPECT_EQ(knoten_pfad(b, id), t / u"x\U0001F600y");
    ASSERT_TRUE(suchen_nach(b, "unten.txt", &id));
    EXPECT_EQ(knoten_pfad(b, id), tief + u"\\unten.txt");
    EXPECT_EQ(b.knoten[id].groesse, 4242u);
    ASSERT_TRUE(suchen_nach(b, "ö.txt", &id));
    EXPECT_EQ(knoten_pfad_text(b, id), utf16_zu_text(t / u"Ördner 😀\\ö.txt"));
}

TEST(Walk, ZielMitSchraegstrichenUndLaufwerksform) {
    // The target is normalised with the Windows rules before it is listed.
    WinOrdner t;
    win_datei(t / u"a", 5);
    win_datei(t / u"b", 6);
    std::string ziel = "  " + utf16_zu_text(t.pfad()) + "\\\\ ";
    for (char& c : ziel)
        if (c == '\\') c = '/';
    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(ziel, true, fs, regeln);
    ASSERT_TRUE(e) << e.fehler();
    EXPECT_EQ(e.wert().wurzelpfad, t.pfad());
    EXPECT_EQ(e.wert().knoten[0].groesse, 11u);
}

TEST(Walk, HartlinksZaehlenEinmal) {
    WinOrdner t;
    win_ordner(t / u"a");
    win_ordner(t / u"b");
    win_datei(t / u"a\\original", 7777);
    win_datei(t / u"b\\einzeln", 10);
    win_datei(t / u"c_einzeln", 20);
    if (!CreateHardLinkW(w(t / u"b\\zweiter"), w(t / u"a\\original"), nullptr))
        GTEST_SKIP() << "CreateHardLinkW failed with " << GetLastError() << ": no hard links here";
    WinKennung k1 = win_kennung(t / u"a\\original"), k2 = win_kennung(t / u"b\\zweiter");
    ASSERT_EQ(k1.links, 2u);
    ASSERT_EQ(k1.id, k2.id);
    ASSERT_NE(k1.id, 0u) << "Wine reports no file ids";

    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t.pfad()), true, fs, regeln);
    ASSERT_TRUE(e) << e.fehler();
    const Baum& b = e.wert();
    uint32_t i1 = 0, i2 = 0;
    const Knoten* n1 = suchen_nach(b, "original", &i1);
    const Knoten* n2 = suchen_nach(b, "zweiter", &i2);
    ASSERT_TRUE(n1 && n2);
    EXPECT_EQ(n1->kennung, k1.id);
    EXPECT_EQ(n2->kennung, k1.id);
    // The link met first in id order keeps the size, the other counts 0.
    const Knoten* erster = i1 < i2 ? n1 : n2;
    const Knoten* zweiter = i1 < i2 ? n2 : n1;
    EXPECT_FALSE(erster->flags & HARTLINK);
    EXPECT_TRUE(zweiter->flags & HARTLINK);
    EXPECT_EQ(b.knoten[0].dateien, 4u);
    EXPECT_EQ(b.knoten[0].groesse, 7777u + 10 + 20);
    // Files with distinct ids stay unmarked.
    int markiert = 0;
    for (const Knoten& k : b.knoten)
        markiert += (k.flags & HARTLINK) != 0;
    EXPECT_EQ(markiert, 1);
}

TEST(Walk, SymbolischerOrdnerlinkWirdNichtBetreten) {
    WinOrdner t;
    win_ordner(t / u"ziel");
    win_datei(t / u"ziel\\inhalt", 500);
    if (!CreateSymbolicLinkW(w(t / u"verweis"), w(t / u"ziel"),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "CreateSymbolicLinkW failed with " << GetLastError()
                     << ": Wine makes no symbolic links here";
    DWORD a = GetFileAttributesW(w(t / u"verweis"));
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "Wine shows the symbolic link as its target, not as a reparse point";

    Liste l(t.pfad());
    ASSERT_EQ(l.code, 0u);
    auto m = l.nach_name();
    ASSERT_TRUE(m.count(u"verweis"));
    EXPECT_NE(m[u"verweis"].attribute & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(m[u"verweis"].reparse_tag, IO_REPARSE_TAG_SYMLINK);
    EXPECT_EQ(m[u"ziel"].reparse_tag, 0u);

    Fortschritt fs;
    Schutzregeln regeln;
    auto e = normal_suchen(utf16_zu_text(t.pfad()), true, fs, regeln);
    ASSERT_TRUE(e) << e.fehler();
    const Baum& b = e.wert();
    const Knoten* v = suchen_nach(b, "verweis");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->flags & VERWEIS);
    EXPECT_EQ(v->erstes_kind, KEIN);
    EXPECT_EQ(b.knoten[0].dateien, 1u);
    EXPECT_EQ(b.knoten[0].groesse, 500u);
}

} // namespace
