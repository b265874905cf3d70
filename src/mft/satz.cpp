#include "mft/satz.hpp"

#include <algorithm>

namespace {

constexpr uint16_t SATZ_BENUTZT = 0x0001;
constexpr uint16_t SATZ_ORDNER = 0x0002;
constexpr uint16_t DATEN_KOMPRIMIERT = 0x0001;
constexpr uint16_t DATEN_DUENN = 0x8000;
constexpr uint8_t NAMENSRAUM_DOS = 2;

// The value of a resident attribute `a` (its header included), or an empty
// span with `ok` false when the attribute holds none that fits.
Bytes residenter_wert(Bytes a, bool& ok) {
    ok = false;
    if (le8(a, 8) != 0 || a.size() < 22) return {};
    const uint64_t voff = le16(a, 20);
    const uint64_t vlen = le32(a, 16);
    if (voff + vlen > a.size()) return {};
    ok = true;
    return stueck(a, voff, vlen);
}

void standard_auswerten(MftEintrag& e, Bytes a) {
    bool ok;
    Bytes v = residenter_wert(a, ok);
    if (!ok) return;
    if (v.size() < 16) {
        e.zeit = 0;
        e.attribute = 0;
        return;
    }
    e.zeit = le64(v, 8);
    e.attribute = v.size() >= 36 ? le32(v, 32) : 0;
}

void name_auswerten(MftTabelle& t, MftEintrag& e, Bytes a) {
    bool ok;
    Bytes v = residenter_wert(a, ok);
    if (!ok || v.size() < 66) return;
    const uint8_t nlen = le8(v, 64);
    const uint8_t ns = le8(v, 65);
    const bool nehmen = e.namensraum == KEIN_NAME || (e.namensraum == NAMENSRAUM_DOS && ns != NAMENSRAUM_DOS);
    if (!nehmen || 66 + 2 * uint64_t(nlen) > v.size()) return;
    // Pool offsets are u32: a pool that would pass them takes no more names.
    if (t.namen.size() + nlen > HOECHSTE_SATZZAHL) return;
    e.name_start = static_cast<uint32_t>(t.namen.size());
    namen_anhaengen(t.namen, stueck(v, 66, 2 * uint64_t(nlen)));
    const uint64_t eltern = le64(v, 0) & NUMMER_48;
    e.eltern = eltern >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(eltern);
    e.name_laenge = nlen;
    e.namensraum = ns;
}

void daten_auswerten(MftEintrag& e, Bytes a) {
    if (le8(a, 9) != 0) return; // named streams do not count
    const uint64_t alen = a.size();
    if (le8(a, 8) != 0) {
        // Only the first piece of a data attribute spread over records.
        if (alen < 24 || le64(a, 16) != 0) return;
        e.belegt = alen >= 48 ? le64(a, 40) : 0;
        e.groesse = alen >= 56 ? le64(a, 48) : 0;
        if (alen >= 72 && (le16(a, 12) & (DATEN_KOMPRIMIERT | DATEN_DUENN))) e.belegt = le64(a, 64);
        return;
    }
    e.groesse = alen >= 20 ? le32(a, 16) : 0;
    e.belegt = 0;
}

void reparse_auswerten(MftEintrag& e, Bytes a) {
    bool ok;
    Bytes v = residenter_wert(a, ok);
    if (!ok) return;
    e.reparse_tag = v.size() >= 4 ? le32(v, 0) : 0;
}

void attribute_durchgehen(MftTabelle& t, MftEintrag& e, Bytes r) {
    attribute_je(r, [&](uint32_t typ, Bytes a) {
        switch (typ) {
        case TYP_STANDARD:
            standard_auswerten(e, a);
            break;
        case TYP_NAME:
            name_auswerten(t, e, a);
            break;
        case TYP_DATEN:
            daten_auswerten(e, a);
            break;
        case TYP_REPARSE:
            reparse_auswerten(e, a);
            break;
        default:
            break;
        }
    });
}

} // namespace

MftTabelle mft_tabelle_neu(uint64_t n) {
    n = std::min(n, HOECHSTE_SATZZAHL);
    MftTabelle t;
    t.eintraege.resize(static_cast<std::size_t>(n));
    t.namen.reserve(static_cast<std::size_t>(std::min(16 * n, HOECHSTE_NAMENRESERVE)));
    return t;
}

bool fixup_anwenden(std::span<uint8_t> record, uint64_t len) {
    len = std::min<uint64_t>(len, record.size());
    Bytes r(record.data(), static_cast<std::size_t>(len));
    if (len < 48) return false;
    if (r[0] != 'F' || r[1] != 'I' || r[2] != 'L' || r[3] != 'E') return false;
    const uint64_t off = le16(r, 4);
    const uint64_t anzahl = le16(r, 6);
    if (anzahl == 0 || off + 2 * anzahl > len) return false;
    if (anzahl == 1) return true;
    const uint16_t usn = le16(r, off);
    for (uint64_t k = 0; k < anzahl - 1 && k < len / 512; ++k) {
        const uint64_t stelle = 512 * k + 510;
        if (le16(r, stelle) != usn) return false;
        record[stelle] = record[off + 2 + 2 * k];
        record[stelle + 1] = record[off + 3 + 2 * k];
    }
    return true;
}

void satz_auswerten(MftTabelle& t, uint32_t nummer, Bytes record, uint64_t len) {
    Bytes r = record.first(static_cast<std::size_t>(std::min<uint64_t>(len, record.size())));
    if (r.size() < 24) return;
    const uint16_t flags = le16(r, 22);
    if (!(flags & SATZ_BENUTZT)) return;
    // An extension record is told by its whole base reference: the base
    // reference of an extension of record 0 has number 0 and a sequence
    // number in its high 16 bits.
    const uint64_t basisbezug = r.size() >= 40 ? le64(r, 32) : 0;
    const bool erweiterung = basisbezug != 0;
    const uint64_t ziel = erweiterung ? (basisbezug & NUMMER_48) : nummer;
    if (ziel >= t.eintraege.size()) return;
    MftEintrag& e = t.eintraege[static_cast<std::size_t>(ziel)];
    if (!erweiterung) {
        e.benutzt = 1;
        e.ordner = (flags & SATZ_ORDNER) ? 1 : 0;
    }
    attribute_durchgehen(t, e, r);
}

void namen_anhaengen(std::vector<uint16_t>& pool, Bytes bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        pool.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
}

void stapel_auswerten(GeteilteTabelle& t, uint64_t size, Stapel& stapel) {
    std::lock_guard<std::mutex> g(t.sperre);
    Bytes alle(stapel.bytes);
    for (std::size_t i = 0; i < stapel.nummern.size(); ++i)
        satz_auswerten(t.tabelle, stapel.nummern[i], stueck(alle, i * size, size), size);
    stapel.nummern.clear();
    stapel.bytes.clear();
}
