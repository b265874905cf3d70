// Cutting names in the middle.
import test from "node:test";
import assert from "node:assert/strict";
import { endungsLaenge, kuerzKandidat, mitteKuerzen, zeichen } from "../../ui/basis/spalten.mjs";

// Every character is 1 unit wide: a width is a character count.
const mass = (s) => zeichen(s).length;

test("the candidates keep the start and the end with its extension", () => {
  const g = zeichen("Ein sehr langer Dateiname.mkv");
  assert.equal(endungsLaenge(g), 4);
  assert.equal(kuerzKandidat(g, 5, 4), "E….mkv");
  assert.equal(kuerzKandidat(g, 10, 4), "Ein…ame.mkv");
  assert.equal(kuerzKandidat(g, 20, 4), "Ein sehr la…iname.mkv");
  const p = zeichen("C:\\Users\\anna\\Documents\\Projekte");
  assert.equal(endungsLaenge(p), 0);
  assert.equal(kuerzKandidat(p, 10, 0), "C:\\Use…ekte"); // 6 at the start, 4 at the end
  assert.equal(kuerzKandidat(g, 0, 4), "…");
  assert.equal(kuerzKandidat(g, 1, 4), "E…");
});

test("extension length: dot not first, at most 8 characters from the dot", () => {
  const faelle = [
    ["film.mkv", 4],
    [".bashrc", 0],
    ["archiv.tar.gz", 3],
    ["bericht.longextension", 0],
    ["a.12345678", 0], // 9 with the dot
    ["a.1234567", 8],
    ["ohne", 0],
  ];
  for (const [n, e] of faelle) assert.equal(endungsLaenge(zeichen(n)), e, n);
});

test("the longest candidate that fits is chosen", () => {
  const name = "Ein sehr langer Dateiname.mkv"; // 29 characters
  assert.equal(mitteKuerzen(name, 29, mass), name);
  assert.equal(mitteKuerzen(name, 100, mass), name);
  for (let w = 1; w < 29; w++) {
    const r = mitteKuerzen(name, w, mass);
    assert.ok(mass(r) <= w || r === "…", w + ": " + r);
    // One more kept character would not fit.
    assert.ok(mass(kuerzKandidat(zeichen(name), mass(r), 4)) > w, "not the longest at " + w);
  }
  assert.equal(mitteKuerzen(name, 6, mass), "E….mkv");
  assert.equal(mitteKuerzen(name, 7, mass), "E…e.mkv");
  assert.equal(mitteKuerzen(name, 0, mass), "…");
  // A long extension is not kept whole.
  const lang = "Protokoll vom Montag.verylongext";
  const r = mitteKuerzen(lang, 12, mass);
  assert.ok(!r.endsWith(".verylongext"), r);
});

test("characters stay whole: surrogate pairs, combining marks, emoji sequences", () => {
  const faelle = [
    "😀😁😂🤣😃😄😅😆😉😊.txt",
    "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301.doc",
    "👩‍👩‍👧‍👦 Familie 👨‍👩‍👧 Urlaub 🇩🇪🇫🇷 Bilder.jpg",
    "𝒜𝒷𝒸𝒹𝑒𝒻𝑔𝒽𝒾𝒿𝓀𝓁𝓂𝓃",
    "Ha\u0308user A\u0308rger U\u0308bel Ka\u0308se",
  ];
  const ganz = (s) => {
    // no lone surrogate, no mark without its base
    assert.ok(!/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(s), "lone surrogate in " + s);
    assert.ok(!/…\p{M}/u.test(s) && !/^\p{M}/u.test(s), "split mark in " + s);
    assert.ok(!/\u200D…|…\u200D/.test(s), "split joiner sequence in " + s);
  };
  for (const name of faelle) {
    const n = zeichen(name).length;
    for (let w = 1; w <= n; w++) {
      const r = mitteKuerzen(name, w, mass);
      ganz(r);
      const teile = r.split("…");
      if (teile.length === 2) {
        assert.ok(name.startsWith(teile[0]) && name.endsWith(teile[1]), r);
      }
    }
  }
  // Width by UTF-16 units (as a font would see a surrogate pair as one
  // glyph of double width, say): still never a broken pair.
  const units = (s) => s.length;
  for (let w = 1; w < 24; w++) ganz(mitteKuerzen(faelle[0], w, units));
});
