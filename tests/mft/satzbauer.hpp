#pragma once
// Builds NTFS file records as they lie on the disk: header, attributes, end
// marker and a valid update sequence, with a knob for every field so a test
// can break exactly one.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Roh = std::vector<uint8_t>;

inline void le(Roh& b, std::size_t off, uint64_t v, unsigned n) {
    if (b.size() < off + n) b.resize(off + n);
    for (unsigned i = 0; i < n; ++i)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline Roh utf16(const std::u16string& s) {
    Roh b;
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

// One attribute's bytes (header included), padded to 8.
inline Roh resident(uint32_t typ, const Roh& wert, const std::u16string& name = u"") {
    Roh a(24, 0);
    const Roh n = utf16(name);
    const std::size_t name_off = 24;
    const std::size_t wert_off = (name_off + n.size() + 7) / 8 * 8;
    a.resize(wert_off, 0);
    for (std::size_t i = 0; i < n.size(); ++i)
        a[name_off + i] = n[i];
    a.insert(a.end(), wert.begin(), wert.end());
    a.resize((a.size() + 7) / 8 * 8, 0);
    le(a, 0, typ, 4);
    le(a, 4, a.size(), 4);
    a[8] = 0;
    a[9] = static_cast<uint8_t>(name.size());
    le(a, 10, name_off, 2);
    le(a, 16, wert.size(), 4);
    le(a, 20, wert_off, 2);
    return a;
}

struct Nichtresident {
    uint32_t typ = 0x80;
    uint64_t start_vcn = 0;
    uint64_t letzte_vcn = 0;
    uint64_t belegt = 0;
    uint64_t groesse = 0;
    uint64_t gueltig = 0;
    uint16_t flags = 0;
    uint64_t gesamt_belegt = 0; // written (header of 72 bytes) when flags say compressed or sparse
    std::u16string name;
    Roh laeufe{0};
};

inline Roh nichtresident(const Nichtresident& x) {
    const bool lang = x.flags & 0x8001;
    const std::size_t kopf = lang ? 72 : 64;
    const Roh n = utf16(x.name);
    const std::size_t lauf_off = (kopf + n.size() + 7) / 8 * 8;
    Roh a(lauf_off, 0);
    for (std::size_t i = 0; i < n.size(); ++i)
        a[kopf + i] = n[i];
    a.insert(a.end(), x.laeufe.begin(), x.laeufe.end());
    a.resize((a.size() + 7) / 8 * 8, 0);
    le(a, 0, x.typ, 4);
    le(a, 4, a.size(), 4);
    a[8] = 1;
    a[9] = static_cast<uint8_t>(x.name.size());
    le(a, 10, kopf, 2);
    le(a, 12, x.flags, 2);
    le(a, 16, x.start_vcn, 8);
    le(a, 24, x.letzte_vcn, 8);
    le(a, 32, lauf_off, 2);
    le(a, 40, x.belegt, 8);
    le(a, 48, x.groesse, 8);
    le(a, 56, x.gueltig, 8);
    if (lang) le(a, 64, x.gesamt_belegt, 8);
    return a;
}

inline Roh standard(uint64_t zeit, uint32_t attribute, std::size_t laenge = 72) {
    Roh w(laenge, 0);
    le(w, 8, zeit, 8);
    if (laenge >= 36) le(w, 32, attribute, 4);
    w.resize(laenge);
    return resident(0x10, w);
}

inline Roh dateiname(uint64_t eltern, const std::u16string& name, uint8_t ns = 1) {
    Roh w(66, 0);
    le(w, 0, eltern, 8);
    w[64] = static_cast<uint8_t>(name.size());
    w[65] = ns;
    Roh n = utf16(name);
    w.insert(w.end(), n.begin(), n.end());
    return resident(0x30, w);
}

inline Roh reparse(uint32_t tag) {
    Roh w(8, 0);
    le(w, 0, tag, 4);
    return resident(0xC0, w);
}

// An attribute list entry naming attribute `typ` in record `satz`.
inline Roh listeneintrag(uint32_t typ, uint64_t satz, uint64_t start_vcn = 0) {
    Roh e(32, 0);
    le(e, 0, typ, 4);
    le(e, 4, 32, 2);
    le(e, 8, start_vcn, 8);
    le(e, 16, satz, 8);
    return e;
}

// A run: length in clusters and the LCN delta; `duenn` leaves the offset out.
struct Lauf {
    uint64_t laenge;
    int64_t delta;
    bool duenn = false;
};

inline unsigned bytes_fuer(uint64_t v) {
    unsigned n = 1;
    while (n < 8 && (v >> (8 * n)) != 0)
        ++n;
    return n;
}
inline unsigned bytes_fuer_signiert(int64_t v) {
    unsigned n = 1;
    while (n < 8) {
        const int64_t grenze = int64_t(1) << (8 * n - 1);
        if (v >= -grenze && v < grenze) break;
        ++n;
    }
    return n;
}

inline Roh laufliste(const std::vector<Lauf>& laeufe) {
    Roh b;
    for (const Lauf& l : laeufe) {
        const unsigned L = bytes_fuer(l.laenge);
        const unsigned O = l.duenn ? 0 : bytes_fuer_signiert(l.delta);
        b.push_back(static_cast<uint8_t>(L | (O << 4)));
        for (unsigned i = 0; i < L; ++i)
            b.push_back(static_cast<uint8_t>(l.laenge >> (8 * i)));
        for (unsigned i = 0; i < O; ++i)
            b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(l.delta) >> (8 * i)));
    }
    b.push_back(0);
    return b;
}

struct Satzbauer {
    std::size_t groesse = 1024;
    uint16_t flags = 0x0001;
    uint64_t basis = 0;
    uint16_t usn = 0x0A0B;
    uint16_t usa_off = 48;
    int usa_anzahl = -1;      // -1: one more than the strides
    int erstes_attribut = -1; // -1: right after the update sequence array
    int in_gebrauch = -1;     // -1: up to the end marker
    bool endmarke = true;
    std::vector<Roh> attribute;
    // Runs on the finished bytes (after the update sequence), to break one.
    std::function<void(Roh&)> nachher;

    Satzbauer& dazu(Roh a) {
        attribute.push_back(std::move(a));
        return *this;
    }

    // The record as it lies on the disk.
    Roh bytes() const {
        Roh r(groesse, 0);
        const int anzahl = usa_anzahl >= 0 ? usa_anzahl : static_cast<int>(groesse / 512 + 1);
        const std::size_t erstes =
            erstes_attribut >= 0 ? erstes_attribut : (usa_off + 2 * std::size_t(anzahl) + 7) / 8 * 8;
        std::memcpy(r.data(), "FILE", 4);
        le(r, 4, usa_off, 2);
        le(r, 6, anzahl, 2);
        le(r, 16, 1, 2);
        le(r, 20, erstes, 2);
        le(r, 22, flags, 2);
        le(r, 28, groesse, 4);
        le(r, 32, basis, 8);
        std::size_t pos = erstes;
        for (const Roh& a : attribute) {
            if (r.size() < pos + a.size()) r.resize(pos + a.size());
            std::memcpy(r.data() + pos, a.data(), a.size());
            pos += a.size();
        }
        if (endmarke) le(r, pos, 0xFFFFFFFF, 4), pos += 8;
        r.resize(groesse);
        le(r, 24, in_gebrauch >= 0 ? std::size_t(in_gebrauch) : pos, 4);
        // The update sequence: each stride's last two bytes go to the array,
        // the sequence number takes their place.
        if (anzahl >= 1 && usa_off + 2 * std::size_t(anzahl) <= groesse) {
            le(r, usa_off, usn, 2);
            for (int k = 0; k + 1 < anzahl && std::size_t(k) < groesse / 512; ++k) {
                const std::size_t ende = 512 * k + 510;
                r[usa_off + 2 + 2 * k] = r[ende];
                r[usa_off + 3 + 2 * k] = r[ende + 1];
                le(r, ende, usn, 2);
            }
        }
        if (nachher) nachher(r);
        return r;
    }
};
