#pragma once
// The record table of the NTFS fast mode and the parsing of file records
// into it. Portable: the bytes come from whichever reading method.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "mft/bytes.hpp"

constexpr uint8_t KEIN_NAME = 255;

constexpr uint32_t TYP_STANDARD = 0x10;
constexpr uint32_t TYP_LISTE = 0x20;
constexpr uint32_t TYP_NAME = 0x30;
constexpr uint32_t TYP_DATEN = 0x80;
constexpr uint32_t TYP_REPARSE = 0xC0;
constexpr uint32_t TYP_ENDE = 0xFFFFFFFF;

// Calls f(typ, attribute bytes) for each attribute of a record, within the
// bytes in use; the walk ends at the end marker and at the first attribute
// whose bounds do not fit (what came before stays handled).
template <class F> void attribute_je(Bytes r, F&& f) {
    const uint64_t len = r.size();
    if (len < 28) return;
    const uint64_t grenze = len < le32(r, 24) ? len : le32(r, 24);
    uint64_t pos = le16(r, 20);
    if (pos + 16 > grenze) return;
    for (;;) {
        if (pos + 4 > len) return;
        const uint32_t typ = le32(r, pos);
        if (typ == TYP_ENDE) return;
        if (pos + 8 > len) return;
        const uint64_t alen = le32(r, pos + 4);
        if (alen < 16) return;
        const uint64_t naechstes = pos + alen;
        if (naechstes > grenze) return;
        f(typ, stueck(r, pos, alen));
        if (naechstes + 16 > grenze) return;
        pos = naechstes;
    }
}

struct MftEintrag {
    uint64_t groesse = 0;
    uint64_t belegt = 0;
    uint64_t zeit = 0;
    uint32_t eltern = 0;
    uint32_t name_start = 0;
    uint32_t attribute = 0;
    uint32_t reparse_tag = 0;
    uint16_t name_laenge = 0;
    uint8_t namensraum = KEIN_NAME;
    uint8_t benutzt = 0;
    uint8_t ordner = 0;
};

struct MftTabelle {
    std::vector<MftEintrag> eintraege;
    std::vector<uint16_t> namen;
    std::string methode;
};

// Record numbers are u32 throughout: a larger count is cut to this.
constexpr uint64_t HOECHSTE_SATZZAHL = 0xFFFFFFFFull;
// The name pool is reserved at 16 units a record, but never more than this
// up front: a corrupt record count must not allocate gigabytes at once.
constexpr uint64_t HOECHSTE_NAMENRESERVE = uint64_t(1) << 26;

MftTabelle mft_tabelle_neu(uint64_t n);

// Checks signature and update sequence of a record of `len` bytes (`record`
// holds at least that many) and applies the sequence in place.
bool fixup_anwenden(std::span<uint8_t> record, uint64_t len);

// Merges one record, its update sequence already applied, into the entry of
// its base record.
void satz_auswerten(MftTabelle& tabelle, uint32_t nummer, Bytes record, uint64_t len);

// Appends each little-endian byte pair as one UTF-16 unit.
void namen_anhaengen(std::vector<uint16_t>& pool, Bytes bytes);

// A batch of records of one size: numbers[i]'s bytes at i·size.
struct Stapel {
    std::vector<uint32_t> nummern;
    std::vector<uint8_t> bytes;
};
constexpr std::size_t STAPEL_GROESSE = 512;

// The table inside the mutex of a method that shares it between threads.
struct GeteilteTabelle {
    std::mutex sperre;
    MftTabelle tabelle;
};

// Parses the whole batch under the table's lock and empties it.
void stapel_auswerten(GeteilteTabelle& t, uint64_t size, Stapel& stapel);
