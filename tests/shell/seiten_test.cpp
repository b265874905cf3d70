/*
 * Checks the page files built into the program: that they unpack to their sources, and that
 * damaged entries are refused. It then follows a request path through its normalisation to a
 * relative path, the form in which seite_finden looks entries up, and checks the MIME type chosen
 * from the extension.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/seiten.hpp"

namespace {

std::string lesen(const std::string& pfad) {
    // Binary mode prevents newline translation, which would break the byte-for-byte comparison on
    // Windows.
    std::ifstream f(pfad, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Seiten, EveryEmbeddedFileDecompressesToItsSource) {
    ASSERT_GT(SEITEN_ANZAHL, 0u);
    bool bruecke = false;
    for (std::size_t i = 0; i < SEITEN_ANZAHL; ++i) {
        const auto& d = SEITEN_DATEIEN[i];
        auto inhalt = seite_entpacken(d);
        ASSERT_TRUE(inhalt) << d.pfad;
        std::string quelle = std::string(QUARN_QUELLEN) + "/ui/" + d.pfad;
        // The comparison is made only where a source file can be opened; other entries just have
        // to unpack.
        if (std::ifstream(quelle).good()) EXPECT_EQ(*inhalt, lesen(quelle)) << d.pfad;
        bruecke = bruecke || std::string_view(d.pfad) == "bruecke.js";
        // Comparing addresses proves that the lookup leads back to this very entry, not to another
        // with the same path.
        EXPECT_EQ(seite_finden(d.pfad), &d);
    }
    EXPECT_TRUE(bruecke) << "the bridge script is not embedded";
}

TEST(Seiten, DamagedDataIsRefusedNotServed) {
    const auto* d = seite_finden("bruecke.js");
    ASSERT_NE(d, nullptr);
    // Changes are made to a copy, so the embedded table stays intact for other tests.
    SeitenDatei kurz = *d;
    kurz.laenge /= 2;
    EXPECT_FALSE(seite_entpacken(kurz));
    SeitenDatei falsche_groesse = *d;
    // The data is whole here, but the recorded size is one byte too large, and that alone must
    // cause a refusal.
    falsche_groesse.original += 1;
    EXPECT_FALSE(seite_entpacken(falsche_groesse));
}

TEST(Seiten, RequestPathsMapToRelativePaths) {
    EXPECT_EQ(seitenpfad_normalisieren("/"), "index.html");
    EXPECT_EQ(seitenpfad_normalisieren(""), "index.html");
    EXPECT_EQ(seitenpfad_normalisieren("/?x=1"), "index.html");
    // Query and fragment are cut off, percent escapes are decoded, and an empty path means
    // index.html.
    EXPECT_EQ(seitenpfad_normalisieren("/app.js?v=2#k"), "app.js");
    EXPECT_EQ(seitenpfad_normalisieren("/schrift/inter%20latin.woff2"), "schrift/inter latin.woff2");
    EXPECT_EQ(seitenpfad_normalisieren("/%C3%A4.txt"), "\xC3\xA4.txt");
}

TEST(Seiten, TraversalAndOddPathsFindNothing) {
    // Besides dot segments this covers empty segments, backslashes and a zero byte, plain or
    // encoded, and escapes that are cut short or not hexadecimal.
    for (auto p : {"/../etc/passwd", "/schrift/../../x", "/%2e%2e/x", "/./app.js", "/a//b", "/a\\b", "/a%00b",
                   "/a%5cb", "/%", "/%4", "/%zz"})
        EXPECT_FALSE(seitenpfad_normalisieren(p)) << p;
    EXPECT_EQ(seite_finden("gibt/es/nicht.js"), nullptr);
}

TEST(Seiten, MimeTypesByExtension) {
    EXPECT_EQ(mime_typ("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(mime_typ("app.js"), "text/javascript; charset=utf-8");
    // Upper case counts the same as lower case.
    EXPECT_EQ(mime_typ("APP.CSS"), "text/css; charset=utf-8");
    EXPECT_EQ(mime_typ("schrift/inter-latin-opsz-normal.woff2"), "font/woff2");
    EXPECT_EQ(mime_typ("schrift/OFL-inter.txt"), "text/plain; charset=utf-8");
    EXPECT_EQ(mime_typ("icons/q.svg"), "image/svg+xml");
    EXPECT_EQ(mime_typ("icons/q.png"), "image/png");
    // The dot belongs to the folder, so the file itself has no extension and gets the general
    // type.
    EXPECT_EQ(mime_typ("ordner.js/datei"), "application/octet-stream");
    EXPECT_EQ(mime_typ("ohne"), "application/octet-stream");
}

} // namespace
