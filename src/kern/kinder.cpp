#include "kern/kinder.hpp"

#include <algorithm>

#include "kern/abschluss.hpp"
#include "kern/json.hpp"
#include "kern/klein.hpp"
#include "kern/text.hpp"
#include "kern/zeilen.hpp"

Sortierung sortierung_aus(std::optional<std::string_view> t) {
    if (!t) return Sortierung::gespeichert;
    if (*t == "name") return Sortierung::name;
    if (*t == "zeit") return Sortierung::zeit;
    if (*t == "dateien") return Sortierung::dateien;
    return Sortierung::gespeichert;
}

namespace {

constexpr std::size_t VORAUS = 8;

// Only the first rows are sent, so with many children the order is settled
// for those alone; every key ends in the stored position, so a partial sort
// gives exactly the rows a stable sort would.
template <class T, class Vor> void ordnen(std::vector<T>& v, Vor vor) {
    if (v.size() > KINDER_MAX_ZEILEN)
        std::partial_sort(v.begin(), v.begin() + KINDER_MAX_ZEILEN, v.end(), vor);
    else
        std::sort(v.begin(), v.end(), vor);
}

struct NamenSchluessel {
    uint64_t praefix; // the first 8 bytes of the lower-cased name, big-endian
    uint32_t start;   // in the lower-cased name buffer
    uint32_t laenge;
    uint32_t position; // bit 31: the child is a file
};

// Most names are ASCII, whose default lower-case mapping is A-Z alone.
bool ascii_klein_anhaengen(std::u16string_view name, std::string& ziel) {
    for (char16_t c : name)
        if (c >= 0x80) return false;
    for (char16_t c : name)
        ziel.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return true;
}

void nach_name(const Baum& b, std::vector<uint32_t>& ids) {
    const Knoten* k = b.knoten.data();
    std::string puffer, name;
    puffer.reserve(ids.size() * 16);
    std::vector<NamenSchluessel> s;
    s.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The chain runs by size, so the nodes lie scattered: fetch ahead.
        if (i + VORAUS < ids.size()) {
            const Knoten& v = k[ids[i + VORAUS]];
            __builtin_prefetch(&v);
            if (i + 2 * VORAUS < ids.size()) __builtin_prefetch(&k[ids[i + 2 * VORAUS]]);
            __builtin_prefetch(b.namen.data() + v.name_start);
        }
        auto start = static_cast<uint32_t>(puffer.size());
        std::u16string_view roh = b.name_von(ids[i]);
        if (!ascii_klein_anhaengen(roh, puffer)) {
            name.clear();
            utf16_zu_text_anhaengen(roh, name);
            klein_anhaengen(name, puffer);
        }
        uint32_t datei = (k[ids[i]].flags & ORDNER) ? 0 : 0x80000000u;
        s.push_back(
            {0, start, static_cast<uint32_t>(puffer.size() - start), datei | static_cast<uint32_t>(i)});
    }
    const char* p = puffer.data();
    for (NamenSchluessel& x : s) {
        uint64_t v = 0;
        for (uint32_t i = 0; i < 8; ++i)
            v = v << 8 | (i < x.laenge ? static_cast<unsigned char>(p[x.start + i]) : 0);
        x.praefix = v;
    }
    // Folders before files (the file bit sorts high), then the names by
    // their UTF-8 bytes, which is code-point order, then the stored place.
    // The zero-padded prefix orders as the bytes do; only equal prefixes
    // need the whole names.
    ordnen(s, [p](const NamenSchluessel& a, const NamenSchluessel& c) {
        uint32_t da = a.position >> 31, dc = c.position >> 31;
        if (da != dc) return da < dc;
        if (a.praefix != c.praefix) return a.praefix < c.praefix;
        int r = std::string_view(p + a.start, a.laenge).compare(std::string_view(p + c.start, c.laenge));
        if (r != 0) return r < 0;
        return a.position < c.position;
    });
    std::vector<uint32_t> neu;
    neu.reserve(ids.size());
    // The tail beyond the rows sent is only counted and summed: its order
    // does not matter.
    for (const NamenSchluessel& x : s)
        neu.push_back(ids[x.position & 0x7FFFFFFFu]);
    ids.swap(neu);
}

struct ZahlSchluessel {
    uint64_t wert;
    uint32_t position;
};

template <class Lesen> void nach_zahl(const Baum& b, std::vector<uint32_t>& ids, Lesen lesen) {
    std::vector<ZahlSchluessel> s(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i + VORAUS < ids.size()) __builtin_prefetch(&b.knoten[ids[i + VORAUS]]);
        s[i] = {lesen(b.knoten[ids[i]]), static_cast<uint32_t>(i)};
    }
    ordnen(s, [](const ZahlSchluessel& a, const ZahlSchluessel& c) {
        if (a.wert != c.wert) return a.wert > c.wert;
        return a.position < c.position;
    });
    std::vector<uint32_t> neu(ids.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        neu[i] = ids[s[i].position];
    ids.swap(neu);
}

} // namespace

std::vector<uint32_t> kinder_ordnen(const Baum& b, uint32_t id, Sortierung sortierung) {
    std::vector<uint32_t> ids;
    const std::size_t n = b.knoten.size();
    // A removal unlinks what it removed; a removed entry still found in a
    // chain is skipped all the same. A chain longer than the node list can
    // only be a broken tree: stop rather than loop.
    std::size_t schritte = 0;
    for (uint32_t c = b.knoten[id].erstes_kind; c != KEIN && c < n && schritte++ < n;
         c = b.knoten[c].naechster)
        if (!(b.knoten[c].flags & ENTFERNT)) ids.push_back(c);
    if (ids.size() < 2) return ids;
    switch (sortierung) {
    case Sortierung::gespeichert:
        break;
    case Sortierung::name:
        nach_name(b, ids);
        break;
    case Sortierung::zeit:
        nach_zahl(b, ids, [](const Knoten& k) { return k.zeit; });
        break;
    case Sortierung::dateien:
        nach_zahl(b, ids, [](const Knoten& k) { return uint64_t{k.dateien}; });
        break;
    }
    return ids;
}

Ergebnis<std::string> kinder_antwort(const Baum& b, uint32_t id, std::optional<std::string_view> sortierung) {
    if (id >= b.knoten.size() || (b.knoten[id].flags & ENTFERNT))
        return Ergebnis<std::string>::fehlschlag("weg");
    std::vector<uint32_t> ids = kinder_ordnen(b, id, sortierung_aus(sortierung));
    const std::size_t n = std::min(ids.size(), KINDER_MAX_ZEILEN);
    uint64_t mehr_groesse = 0;
    for (std::size_t i = n; i < ids.size(); ++i) {
        if (i + VORAUS < ids.size()) __builtin_prefetch(&b.knoten[ids[i + VORAUS]]);
        mehr_groesse = satt_addieren(mehr_groesse, wirksame_groesse(b.knoten[ids[i]]));
    }
    std::vector<Zeile> zeilen;
    zeilen.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        zeilen.push_back(zeile_bauen(b, ids[i], false));

    JsonText j;
    j.text().reserve(n * 200 + 64);
    j.objekt_auf();
    zeilen_schreiben(j, "zeilen", zeilen);
    j.schluessel("mehr_anzahl").zahl(static_cast<uint64_t>(ids.size() - n));
    j.schluessel("mehr_groesse").zahl(mehr_groesse);
    j.objekt_zu();
    return j.nehmen();
}
