#include "shell/seiten.hpp"

#ifndef QUARN_SEITE_ROH
#include <brotli/decode.h>
#endif

#include <algorithm>
#include <cstring>

namespace {

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> seitenpfad_normalisieren(std::string_view anfrage) {
    auto ende = anfrage.find_first_of("?#");
    if (ende != std::string_view::npos) anfrage = anfrage.substr(0, ende);
    std::string pfad;
    pfad.reserve(anfrage.size());
    for (std::size_t i = 0; i < anfrage.size(); ++i) {
        char c = anfrage[i];
        if (c == '%') {
            if (i + 2 >= anfrage.size()) return std::nullopt;
            int h = hexwert(anfrage[i + 1]), l = hexwert(anfrage[i + 2]);
            if (h < 0 || l < 0) return std::nullopt;
            c = static_cast<char>(h * 16 + l);
            i += 2;
        }
        if (c == '\0' || c == '\\') return std::nullopt;
        pfad.push_back(c);
    }
    while (!pfad.empty() && pfad.front() == '/')
        pfad.erase(pfad.begin());
    if (pfad.empty()) return std::string("index.html");
    // Segments: none empty, none "." or ".." (a traversal must never reach a
    // neighbouring file, even if the table had one).
    std::size_t start = 0;
    while (true) {
        auto schnitt = pfad.find('/', start);
        auto teil = std::string_view(pfad).substr(start, schnitt == std::string::npos ? std::string::npos
                                                                                      : schnitt - start);
        if (teil.empty() || teil == "." || teil == "..") return std::nullopt;
        if (schnitt == std::string::npos) break;
        start = schnitt + 1;
    }
    return pfad;
}

const SeitenDatei* seite_finden(std::string_view relativer_pfad) {
    for (std::size_t i = 0; i < SEITEN_ANZAHL; ++i)
        if (relativer_pfad == SEITEN_DATEIEN[i].pfad) return &SEITEN_DATEIEN[i];
    return nullptr;
}

std::optional<std::string> seite_entpacken(const SeitenDatei& d) {
#ifdef QUARN_SEITE_ROH
    // Embedded as they are: the stored length must be the whole file.
    if (d.laenge != d.original) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(d.daten), d.laenge);
#else
    std::string aus(d.original, '\0');
    std::size_t laenge = aus.size();
    auto r = BrotliDecoderDecompress(d.laenge, d.daten, &laenge, reinterpret_cast<uint8_t*>(aus.data()));
    if (r != BROTLI_DECODER_RESULT_SUCCESS || laenge != d.original) return std::nullopt;
    return aus;
#endif
}

std::string_view mime_typ(std::string_view pfad) {
    static constexpr std::pair<std::string_view, std::string_view> TABELLE[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
    };
    auto punkt = pfad.rfind('.');
    auto schnitt = pfad.rfind('/');
    if (punkt == std::string_view::npos || (schnitt != std::string_view::npos && punkt < schnitt))
        return "application/octet-stream";
    std::string endung(pfad.substr(punkt));
    std::transform(endung.begin(), endung.end(), endung.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (auto& [e, t] : TABELLE)
        if (endung == e) return t;
    return "application/octet-stream";
}
