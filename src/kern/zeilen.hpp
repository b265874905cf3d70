#pragma once
// The row every command sends for a node, and its two JSON forms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kern/baum.hpp"
#include "kern/json.hpp"

struct Zeile {
    uint32_t id = 0;
    std::string name;
    uint64_t groesse = 0;
    uint64_t belegt = 0;
    uint32_t dateien = 0;
    bool ordner = false;
    std::string_view art; // a static kind name, or empty
    int64_t zeit = 0;     // Unix milliseconds, 0 when unknown
    bool kinder = false;
    std::string_view schutz; // a static reason name, or empty
    bool eigen = false;
    uint16_t f = 0;
    std::optional<std::string> ort;
};

struct ArtSumme {
    uint64_t anzahl = 0;
    uint64_t groesse = 0;
};

// FILETIME to Unix milliseconds; 0 (time unknown) stays 0.
int64_t unix_millisekunden(uint64_t filetime);

// `id` must be below the node count; the caller holds the tree's read lock.
Zeile zeile_bauen(const Baum& baum, uint32_t id, bool mit_ort);

// Writes the row as one JSON object at the writer's current place.
void zeile_schreiben(JsonText& json, const Zeile& z);
// The row as a JSON object text.
std::string zeile_als_wert(const Zeile& z);
// Writes `schluessel` and then the rows as an array (inside an open object).
void zeilen_schreiben(JsonText& json, std::string_view schluessel, const std::vector<Zeile>& zeilen);

void artsumme_schreiben(JsonText& json, const ArtSumme& s);
std::string artsumme_als_wert(const ArtSumme& s);
