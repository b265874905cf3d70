#pragma once
// The page files embedded in the program (brotli-compressed at build time)
// and how a request path finds one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SeitenDatei {
    const char* pfad; // relative to the page root, '/'-separated
    const unsigned char* daten;
    std::size_t laenge;   // compressed bytes
    std::size_t original; // bytes after decompression
};

// Written by tools/einbetten.py into the build folder.
extern const SeitenDatei SEITEN_DATEIEN[];
extern const std::size_t SEITEN_ANZAHL;

// The file for a request path below the page origin ("/", "/app.js",
// "/schrift/x.woff2?v=1"); "/" and "" mean "index.html". Percent escapes are
// decoded; a path with a "." or ".." segment, a backslash or a NUL finds
// nothing. Answers the relative path, or nothing when the path is unusable.
std::optional<std::string> seitenpfad_normalisieren(std::string_view anfrage);

const SeitenDatei* seite_finden(std::string_view relativer_pfad);

// The decompressed bytes; nothing when the stored data is damaged.
std::optional<std::string> seite_entpacken(const SeitenDatei& d);

// The MIME type by file extension (with "; charset=utf-8" for texts);
// application/octet-stream when unknown.
std::string_view mime_typ(std::string_view pfad);
