#pragma once
// Hand-built trees for the view tests. Totals and the stored child order are
// made here, not by the finishing step, so that kinds and protection marks
// stay exactly as a test sets them.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kern/abschluss.hpp"
#include "kern/baum.hpp"
#include "kern/text.hpp"
#include "kern/typen.hpp"

namespace fixtur {

// The root of the platform's own path form.
inline std::string wurzel() {
    return PFADREGELN == Pfadregeln::windows ? "C:\\" : "/";
}
// A path below that root.
inline std::string unter(std::string_view rest) {
    std::string p = wurzel() + std::string(rest);
    if (PFADREGELN == Pfadregeln::linux) std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// FILETIME of a Unix time in milliseconds.
inline uint64_t filetime_ms(int64_t ms) {
    return static_cast<uint64_t>((ms + INT64_C(11644473600000)) * 10000);
}

struct Bau {
    Baum b;
    explicit Bau(std::string_view w = "") : b(baum_neu(w.empty() ? wurzel() : std::string(w), false)) {}

    uint32_t neu(uint32_t eltern, std::u16string_view name, uint16_t flags, uint64_t groesse, uint8_t art,
                 uint64_t zeit) {
        Knoten k;
        k.eltern = eltern;
        auto [s, l] = name_anfuegen(b, name);
        k.name_start = s;
        k.name_laenge = l;
        k.flags = flags;
        k.groesse = groesse;
        k.belegt = groesse;
        k.art = art;
        k.zeit = zeit;
        k.dateien = (flags & ORDNER) ? 0 : 1;
        b.knoten.push_back(k);
        return static_cast<uint32_t>(b.knoten.size() - 1);
    }
    uint32_t ordner(uint32_t eltern, std::string_view name, uint16_t flags = 0) {
        return neu(eltern, text_zu_utf16(name), flags | ORDNER, 0, 0, 0);
    }
    uint32_t datei(uint32_t eltern, std::string_view name, uint64_t groesse, uint8_t art = ART_SONST,
                   uint64_t zeit = 0, uint16_t flags = 0) {
        return neu(eltern, text_zu_utf16(name), flags, groesse, art, zeit);
    }
    Knoten& operator[](uint32_t id) { return b.knoten[id]; }

    // Folder totals and the stored child order (effective size descending,
    // id ascending), as the finishing step leaves them.
    Baum& fertig() {
        Knoten* k = b.knoten.data();
        const std::size_t n = b.knoten.size();
        for (std::size_t i = n - 1; i >= 1; --i) {
            Knoten& c = k[i];
            Knoten& p = k[c.eltern];
            p.groesse += wirksame_groesse(c);
            p.belegt += wirksam_belegt(c);
            p.dateien += c.dateien;
            p.zeit = std::max(p.zeit, c.zeit);
        }
        std::vector<std::vector<uint32_t>> kinder(n);
        for (std::size_t i = 1; i < n; ++i)
            kinder[k[i].eltern].push_back(static_cast<uint32_t>(i));
        for (std::size_t p = 0; p < n; ++p) {
            nach_groesse_sortieren(kinder[p], b.knoten);
            k[p].erstes_kind = kinder[p].empty() ? KEIN : kinder[p][0];
            for (std::size_t j = 0; j < kinder[p].size(); ++j)
                k[kinder[p][j]].naechster = j + 1 < kinder[p].size() ? kinder[p][j + 1] : KEIN;
        }
        return b;
    }

    // What a removal leaves: the subtree marked and unlinked from its parent.
    void entfernen(uint32_t id) {
        Knoten* k = b.knoten.data();
        for (std::size_t i = id; i < b.knoten.size(); ++i) {
            bool darunter = i == id;
            for (uint32_t e = k[i].eltern; !darunter && e != KEIN && e >= id; e = k[e].eltern)
                darunter = e == id;
            if (darunter) k[i].flags |= ENTFERNT;
        }
        uint32_t p = k[id].eltern;
        uint32_t* glied = &k[p].erstes_kind;
        while (*glied != id)
            glied = &k[*glied].naechster;
        *glied = k[id].naechster;
    }
};

inline nlohmann::json lesen(const std::string& text) {
    return nlohmann::json::parse(text);
}

} // namespace fixtur

namespace fixtur {

// A fixed, irregular tree for the treemap: nested folders with fan-outs and
// sizes spread over several orders of magnitude, a few entries without an
// effective size, and some empty folders. Made by a fixed generator, so it
// is the same tree on every platform.
inline Baum kachel_baum(std::size_t ziel_knoten = 3000) {
    Bau t;
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    auto zufall = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    std::vector<std::pair<uint32_t, int>> ordner{{0, 0}};
    for (std::size_t i = 0; i < ordner.size() && t.b.knoten.size() < ziel_knoten; ++i) {
        auto [eltern, tiefe] = ordner[i];
        const std::size_t kinder = 1 + zufall() % (tiefe == 0 ? 40 : 25);
        for (std::size_t c = 0; c < kinder && t.b.knoten.size() < ziel_knoten; ++c) {
            const uint64_t r = zufall();
            const std::string name = "k" + std::to_string(t.b.knoten.size());
            if (tiefe < 5 && r % 4 == 0) {
                uint32_t o = t.ordner(eltern, name);
                ordner.push_back({o, tiefe + 1});
                continue;
            }
            const uint64_t groesse = (uint64_t{1} << (r >> 8) % 30) + (r >> 40) % 1000;
            uint16_t flags = 0;
            if (r % 97 == 0) flags = CLOUD;
            if (r % 89 == 0) flags = HARTLINK;
            t.datei(eltern, name, r % 53 == 0 ? 0 : groesse, static_cast<uint8_t>(1 + (r >> 16) % 8), 0,
                    flags);
        }
    }
    return std::move(t.fertig());
}

} // namespace fixtur
