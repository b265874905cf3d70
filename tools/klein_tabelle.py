#!/usr/bin/env python3
"""Writes the lower-case table of the core from the Unicode Character Database.

The mapping is the default full lower-case mapping: the simple lower-case
mapping of UnicodeData.txt, overridden by every SpecialCasing.txt line that
carries no condition (no language, no context). The one context that the
default mapping knows, Final_Sigma, needs the properties Cased and
Case_Ignorable of DerivedCoreProperties.txt; the table carries both as sorted
lists of ranges, and the core applies the rule where it sees a whole text.

Layout (two loads per code point outside ASCII):
  stufe1[c >> SHIFT]                     block number
  stufe2[block << SHIFT | c & MASK]      16-bit delta, added within the plane

A delta that is the reserved value MEHRFACH means "several code points";
those few mappings stand in a small sorted list. Code points from GRENZE on
map to themselves, so the first stage ends at the last block with a mapping.

usage: klein_tabelle.py UNICODE_DIR OUT.cpp OUT.hpp
"""
import os
import re
import sys

SHIFT = 7


def fehler(text):
    sys.stderr.write("klein_tabelle: " + text + "\n")
    sys.exit(1)


def lesen(pfad):
    try:
        with open(pfad, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError as e:
        fehler("cannot read %s: %s" % (pfad, e))


def einfache_abbildung(zeilen):
    """code point -> [lower] from UnicodeData.txt field 13."""
    abb = {}
    for z in zeilen:
        if not z.strip():
            continue
        f = z.split(";")
        if len(f) < 15:
            fehler("unexpected UnicodeData line: " + z)
        if f[13]:
            abb[int(f[0], 16)] = [int(f[13], 16)]
    return abb


def volle_abbildung(zeilen, abb):
    """Applies the unconditional SpecialCasing lower mappings; returns the version."""
    version = None
    for z in zeilen:
        m = re.match(r"#\s*SpecialCasing-(\d+\.\d+\.\d+)\.txt", z)
        if m:
            version = m.group(1)
        daten = z.split("#", 1)[0].strip()
        if not daten:
            continue
        f = [t.strip() for t in daten.split(";")]
        # code; lower; title; upper; [conditions;] -> a trailing empty field
        if f and f[-1] == "":
            f = f[:-1]
        if len(f) == 5 and f[4]:
            continue  # language- or context-dependent
        if len(f) != 4:
            fehler("unexpected SpecialCasing line: " + z)
        c = int(f[0], 16)
        klein = [int(t, 16) for t in f[1].split()] if f[1] else []
        abb[c] = klein
    if version is None:
        fehler("SpecialCasing.txt names no version")
    return version


def eigenschaften(zeilen, namen):
    """name -> merged sorted [(first, last)] for each wanted property."""
    gefunden = {n: [] for n in namen}
    for z in zeilen:
        daten = z.split("#", 1)[0].strip()
        if not daten:
            continue
        f = [t.strip() for t in daten.split(";")]
        if len(f) != 2 or f[1] not in gefunden:
            continue
        teile = f[0].split("..")
        erst = int(teile[0], 16)
        letzt = int(teile[-1], 16)
        gefunden[f[1]].append((erst, letzt))
    for n, bereiche in gefunden.items():
        if not bereiche:
            fehler("DerivedCoreProperties.txt lists no " + n)
        bereiche.sort()
        zusammen = [bereiche[0]]
        for erst, letzt in bereiche[1:]:
            if erst <= zusammen[-1][1] + 1:
                zusammen[-1] = (zusammen[-1][0], max(letzt, zusammen[-1][1]))
            else:
                zusammen.append((erst, letzt))
        gefunden[n] = zusammen
    return gefunden


def sigma_pruefen(eig):
    """The core tests ASCII by hand; the property lists must agree with it."""
    def in_(bereiche, c):
        return any(a <= c <= b for a, b in bereiche)
    for c in range(0x80):
        buchstabe = 0x41 <= c <= 0x5A or 0x61 <= c <= 0x7A
        if in_(eig["Cased"], c) != buchstabe:
            fehler("ASCII U+%04X: Cased differs from A-Z, a-z" % c)
        if in_(eig["Case_Ignorable"], c) != (c in ASCII_IGNORABLE):
            fehler("ASCII U+%04X: Case_Ignorable differs from the core's list" % c)
    if not in_(eig["Cased"], 0x03A3):
        fehler("capital sigma is not Cased")


# Kept in step with the core's own ASCII test (klein.cpp): ' . : ^ `
ASCII_IGNORABLE = {0x27, 0x2E, 0x3A, 0x5E, 0x60}


def pruefen(abb):
    """The core relies on these; a future Unicode version that breaks one must
    fail the build, not silently change what the code assumes."""
    for c, aus in abb.items():
        if 0xD800 <= c <= 0xDFFF:
            fehler("surrogate U+%04X has a mapping" % c)
        if not 1 <= len(aus) <= 3:
            fehler("U+%04X maps to %d code points" % (c, len(aus)))
        if c != 0x2E and 0x2E in aus:
            fehler("U+%04X maps to a text containing '.'" % c)
        if c < 0x80:
            if not (0x41 <= c <= 0x5A and aus == [c + 32]) and aus != [c]:
                fehler("ASCII U+%04X maps outside A-Z -> a-z" % c)
        if len(aus) == 1 and (aus[0] >> 16) != (c >> 16):
            fehler("U+%04X maps to another plane" % c)
    for c in range(0x41, 0x5B):
        if abb.get(c) != [c + 32]:
            fehler("ASCII capital U+%04X is not mapped to its small letter" % c)


def main():
    if len(sys.argv) != 4:
        fehler("usage: klein_tabelle.py UNICODE_DIR OUT.cpp OUT.hpp")
    quelle, aus_cpp, aus_hpp = sys.argv[1:]
    abb = einfache_abbildung(lesen(os.path.join(quelle, "UnicodeData.txt")))
    version = volle_abbildung(lesen(os.path.join(quelle, "SpecialCasing.txt")), abb)
    pruefen(abb)
    eig = eigenschaften(lesen(os.path.join(quelle, "DerivedCoreProperties.txt")), ("Cased", "Case_Ignorable"))
    sigma_pruefen(eig)

    # Only what differs from the identity goes into the tables.
    abb = {c: aus for c, aus in abb.items() if aus != [c]}
    einfach = {c: aus[0] for c, aus in abb.items() if len(aus) == 1}
    mehrfach = sorted((c, aus) for c, aus in abb.items() if len(aus) > 1)

    deltas = {c: (z - c) & 0xFFFF for c, z in einfach.items()}
    benutzt = set(deltas.values())
    mehrfach_wert = next(v for v in range(0xFFFF, 0, -1) if v not in benutzt)
    for c, _ in mehrfach:
        deltas[c] = mehrfach_wert

    groesse = 1 << SHIFT
    letzter = max(deltas)
    bloecke_anzahl = (letzter >> SHIFT) + 1
    grenze = bloecke_anzahl << SHIFT
    bloecke = []
    index = {}
    stufe1 = []
    for b in range(bloecke_anzahl):
        block = tuple(deltas.get((b << SHIFT) | i, 0) for i in range(groesse))
        if block not in index:
            index[block] = len(bloecke)
            bloecke.append(block)
        stufe1.append(index[block])
    if len(bloecke) > 256:
        fehler("more than 256 distinct blocks; widen the first stage")

    def reihen(werte, breite, format_):
        teile = [format_ % v for v in werte]
        zeilen = []
        for i in range(0, len(teile), breite):
            zeilen.append("    " + ", ".join(teile[i:i + breite]) + ",")
        return "\n".join(zeilen)

    kopf = "// Generated by tools/klein_tabelle.py from the Unicode %s data. Do not edit.\n" % version
    hpp = kopf + """#pragma once
#include <cstddef>
#include <cstdint>

namespace klein_tabelle {

inline constexpr const char* UNICODE_VERSION = "%s";
inline constexpr unsigned SHIFT = %d;
inline constexpr char32_t MASKE = %d;
// Code points from here on map to themselves.
inline constexpr char32_t GRENZE = 0x%X;
// A second-stage value meaning "several code points: see MEHRFACH".
inline constexpr uint16_t MEHRFACH_WERT = 0x%04X;
inline constexpr std::size_t MEHRFACH_ANZAHL = %d;

struct Mehrfach {
    char32_t zeichen;
    uint8_t anzahl;
    char32_t aus[3];
};

extern const uint8_t STUFE1[%d];
extern const uint16_t STUFE2[%d];
// Sorted by `zeichen`.
extern const Mehrfach MEHRFACH[MEHRFACH_ANZAHL];

// The properties of the final-sigma context, as sorted, disjoint ranges.
struct Bereich {
    char32_t erst, letzt;
};
inline constexpr std::size_t CASED_ANZAHL = %d;
inline constexpr std::size_t CASE_IGNORABLE_ANZAHL = %d;
extern const Bereich CASED[CASED_ANZAHL];
extern const Bereich CASE_IGNORABLE[CASE_IGNORABLE_ANZAHL];

} // namespace klein_tabelle
""" % (version, SHIFT, groesse - 1, grenze, mehrfach_wert, len(mehrfach), len(stufe1), len(bloecke) * groesse,
       len(eig["Cased"]), len(eig["Case_Ignorable"]))

    def bereiche_text(bereiche):
        teile = ["{0x%04X, 0x%04X}" % b for b in bereiche]
        return "\n".join("    " + ", ".join(teile[i:i + 6]) + "," for i in range(0, len(teile), 6))

    flach = [v for block in bloecke for v in block]
    mehr = []
    for c, aus in mehrfach:
        voll = aus + [0] * (3 - len(aus))
        mehr.append("    {0x%04X, %d, {0x%04X, 0x%04X, 0x%04X}}," % (c, len(aus), voll[0], voll[1], voll[2]))
    cpp = kopf + """#include "klein_tabelle.hpp"

namespace klein_tabelle {

const uint8_t STUFE1[%d] = {
%s
};

const uint16_t STUFE2[%d] = {
%s
};

const Mehrfach MEHRFACH[MEHRFACH_ANZAHL] = {
%s
};

const Bereich CASED[CASED_ANZAHL] = {
%s
};

const Bereich CASE_IGNORABLE[CASE_IGNORABLE_ANZAHL] = {
%s
};

} // namespace klein_tabelle
""" % (len(stufe1), reihen(stufe1, 16, "%d"), len(flach), reihen(flach, 12, "0x%04X"), "\n".join(mehr),
       bereiche_text(eig["Cased"]), bereiche_text(eig["Case_Ignorable"]))

    for pfad, text in ((aus_hpp, hpp), (aus_cpp, cpp)):
        neu = pfad + ".neu"
        with open(neu, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(neu, pfad)


if __name__ == "__main__":
    main()
