#pragma once
// The squarified treemap of one folder: tiles breadth first within a budget,
// small children lumped into one rest tile per folder. The layout runs in
// double precision and is narrowed to single precision only for the answer;
// the build contracts no floating-point operations, so every platform gives
// the same tiles bit for bit.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kern/baum.hpp"
#include "kern/ergebnis.hpp"

constexpr std::size_t KACHELN_MAX = 40000;
// Up to 2^24 a single-precision coordinate still addresses every pixel; a
// larger (or non-finite) canvas is no canvas at all and gets no tiles.
constexpr double KACHEL_MAX_SEITE = 16777216.0;
constexpr double KACHEL_KOPF = 17;        // header strip of a folder tile
constexpr double KACHEL_KOPF_BREITE = 64; // a header needs this width …
constexpr double KACHEL_KOPF_HOEHE = 41;  // … and this height
constexpr double KACHEL_MIN_FLAECHE = 12; // smaller children go to the rest
constexpr double KACHEL_MIN_ORDNER = 48;  // smaller folder tiles stay empty

struct Kachel {
    uint32_t id = 0;
    float x = 0, y = 0, w = 0, h = 0;
    uint16_t tiefe = 0;
    uint8_t art = 0;
    bool ordner = false;
    bool rest = false;
    bool kopf = false;
};

// One entry of a folder's area list; `knoten` KEIN stands for the rest.
struct Teilflaeche {
    uint32_t knoten;
    double flaeche;
};

struct Platzierung {
    uint32_t knoten;
    double x, y, w, h;
};

struct Rechteck {
    double x, y, w, h;
};

// The worst aspect ratio of a row with area sum `summe`, largest area
// `groesste` and smallest `kleinste`, laid along a side of length `seite`.
double schlechtestes_verhaeltnis(double summe, double groesste, double kleinste, double seite);
double schlechtestes_verhaeltnis(std::span<const double> flaechen, double seite);

// Lays the areas (which should fill `frei`) out in squarified rows, in list
// order; appends one placement per area to `aus`.
void flaechen_legen(std::span<const Teilflaeche> flaechen, Rechteck frei, std::vector<Platzierung>& aus);

// The tiles of folder `id` (below the node count, not removed) on a canvas of
// `breite` × `hoehe` CSS pixels; none for a canvas that is not finite, below
// 4 or above KACHEL_MAX_SEITE on either side. At most `budget` tiles.
std::vector<Kachel> kacheln_legen(const Baum& baum, uint32_t id, double breite, double hoehe,
                                  std::size_t budget = KACHELN_MAX);

// The answer of `kacheln` over a tree the caller holds locked for reading:
// {"kacheln":[…],"namen":{…}}, or "weg".
Ergebnis<std::string> kacheln_antwort(const Baum& baum, uint32_t id, double breite, double hoehe);
