// The treemap's pure pieces: the hit test, labels within a width, the
// tooltip's place at the area's edges, and how each size class of tile is
// drawn.
import test from "node:test";
import assert from "node:assert/strict";
import { kachelBei, kachelStil, rastern, schreibe, tippLage } from "../../ui/reiter/kachel.mjs";

const k = (id, x, y, w, h, tiefe, o) => Object.assign({ id, x, y, w, h, tiefe, art: 1, ordner: false, rest: false, kopf: false }, o);

test("hit test: half-open edges, the deepest tile, the later one on ties", () => {
  const ordner = k(1, 0, 0, 100, 50, 1, { ordner: true });
  const datei = k(2, 10, 20, 30, 20, 2);
  const gleichTief = k(3, 10, 20, 30, 20, 2);
  // A deeper tile listed before a shallower one still wins.
  const tiefVorn = [k(4, 0, 0, 10, 10, 3), k(5, 0, 0, 50, 50, 1)];
  const faelle = [
    // tiles, point, expected id or null
    [[ordner], [0, 0], 1],
    [[ordner], [99.9, 49.9], 1],
    [[ordner], [100, 10], null], // right edge is outside
    [[ordner], [10, 50], null], // bottom edge is outside
    [[ordner], [-0.1, 10], null],
    [[ordner, datei], [10, 20], 2], // left and top edges are inside
    [[ordner, datei], [40, 30], 1], // the file's right edge belongs to the folder
    [[ordner, datei], [39.9, 39.9], 2],
    [[ordner, datei, gleichTief], [20, 30], 3],
    [[ordner, gleichTief, datei], [20, 30], 2],
    [tiefVorn, [5, 5], 4],
    [tiefVorn, [20, 5], 5],
    [[], [1, 1], null],
  ];
  for (const [liste, [x, y], erwartet] of faelle) {
    const r = kachelBei(x, y, liste);
    assert.equal(r ? r.id : null, erwartet, JSON.stringify([liste.map((t) => t.id), x, y]));
  }
});

// Every character is 7 pixels wide; "…" as well.
function leinwand() {
  const geschrieben = [];
  return {
    geschrieben,
    measureText: (s) => ({ width: Array.from(s).length * 7 }),
    fillText: (s, x, y) => geschrieben.push([s, x, y]),
  };
}

test("labels: whole when they fit, else the longest start with an ellipsis, nothing below 12 pixels", () => {
  const faelle = [
    // text, width, written text or null
    ["Filme", 35, "Filme"], // exactly as wide as the space
    ["Filme", 34.9, "Fil…"],
    ["Dateiname.mkv", 70, "Dateiname…"],
    ["Ab", 12, null], // "A…" needs 14
    ["Abc", 14, "A…"],
    ["A", 11, null], // below 12: not even a single character
    ["Ab", 11.99, null],
    ["Ab", 14, "Ab"],
    ["😀😀😀😀", 21, "😀😀…"], // characters stay whole
    ["", 40, ""],
  ];
  for (const [text, w, erwartet] of faelle) {
    const c = leinwand();
    schreibe(c, text, 5, 9, w);
    assert.deepEqual(c.geschrieben, erwartet === null ? [] : [[erwartet, 5, 9]], text + " in " + w);
  }
});

test("tooltip: right of and below the pointer, flipped at the right and bottom edges, 4 pixels from the edge at least", () => {
  const faelle = [
    // pointer, area, expected place
    [[100, 100], [800, 600], { links: 114, oben: 114 }],
    [[466, 100], [800, 600], { links: 480, oben: 114 }], // 466 + 14 + 320 = 800: still fits
    [[467, 100], [800, 600], { links: 137, oben: 114 }], // one more: 330 to the left
    [[100, 516], [800, 600], { links: 114, oben: 530 }], // 516 + 14 + 70 = 600: still fits
    [[100, 517], [800, 600], { links: 114, oben: 443 }],
    [[200, 50], [300, 100], { links: 4, oben: 4 }], // flipped past the left and top edges
  ];
  for (const [[x, y], [b, h], erwartet] of faelle) assert.deepEqual(tippLage(x, y, b, h), erwartet, JSON.stringify([x, y, b, h]));
});

test("tile style for each size class", () => {
  const faelle = [
    // tile, named, expected {fuell, streifen, verlauf, rand, name}
    [k(1, 0, 0, 64, 41, 1, { ordner: true, kopf: true, art: 0 }), true, ["ordner", true, false, true, true]],
    [k(1, 0, 0, 200, 200, 1, { ordner: true, kopf: false, art: 0 }), true, ["ordner", false, false, true, false]],
    [k(1, 0, 0, 2, 2, 1, { ordner: true, art: 0 }), false, ["ordner", false, false, true, false]],
    [k(2, 0, 0, 7, 7, 1, { art: 2 }), false, ["bild", false, true, true, false]],
    [k(2, 0, 0, 6, 7, 1, { art: 2 }), false, ["bild", false, false, true, false]],
    [k(2, 0, 0, 7, 6, 1, { art: 2 }), false, ["bild", false, false, true, false]],
    [k(2, 0, 0, 3, 3, 1, { art: 3 }), false, ["musik", false, false, true, false]],
    [k(2, 0, 0, 2.9, 3, 1, { art: 3 }), false, ["musik", false, false, false, false]],
    [k(2, 0, 0, 46, 28, 1, { art: 8 }), true, ["sonst", false, true, true, true]],
    [k(2, 0, 0, 45, 40, 1, { art: 7 }), true, ["programm", false, true, true, false]],
    [k(2, 0, 0, 46, 27.9, 1, { art: 7 }), true, ["programm", false, true, true, false]],
    [k(2, 0, 0, 46, 28, 1, { art: 7 }), false, ["programm", false, true, true, false]],
    [k(2, 0, 0, 50, 50, 1, { art: 0 }), false, ["sonst", false, true, true, false]],
    [k(2, 0, 0, 50, 50, 1, { art: 9 }), false, ["sonst", false, true, true, false]],
    // A rest tile carries its folder's id, but is drawn as a rest and never named.
    [k(1, 0, 0, 100, 100, 1, { art: 0, rest: true }), true, ["rest", false, true, true, false]],
    [k(1, 0, 0, 100, 100, 1, { art: 0, rest: true, ordner: true }), true, ["rest", false, true, true, false]],
  ];
  for (const [kachel, benannt, [fuell, streifen, verlauf, rand, name]] of faelle) {
    const s = kachelStil(kachel, benannt);
    assert.deepEqual([s.fuell, s.streifen, s.verlauf, s.rand, s.name], [fuell, streifen, verlauf, rand, name], JSON.stringify(kachel));
  }
});

// The picture as pixels: a folder of 40 x 30 with its name strip, a file of
// 20 x 10 inside it, a tile below half a pixel, on a background.
const FARBEN = {
  grund: [10, 20, 30, 1], ordner: [200, 180, 160, 1], rest: [90, 90, 90, 1], video: [100, 150, 200, 1], sonst: [50, 50, 50, 1],
  bild: [0, 0, 0, 1], musik: [0, 0, 0, 1], archiv: [0, 0, 0, 1], installation: [0, 0, 0, 1], dokument: [0, 0, 0, 1], programm: [0, 0, 0, 1],
  rand: [0, 0, 0, 0.5], kopf: [255, 255, 255, 0.5],
};
function bildVon(breite, hoehe, dpr, liste) {
  const buf = new Uint32Array(breite * hoehe);
  rastern(buf, breite, hoehe, dpr, liste, FARBEN);
  const b8 = new Uint8Array(buf.buffer);
  return (x, y) => Array.from(b8.subarray((y * breite + x) * 4, (y * breite + x) * 4 + 4));
}

test("rasterising: fills in list order, the strip and the border over them, the dome clear at 55 % of the diagonal", () => {
  const ordner = k(1, 0, 0, 40, 30, 1, { ordner: true, kopf: true, art: 0 });
  const datei = k(2, 10, 18, 20, 10, 2, { art: 1 });
  const winzig = k(3, 38, 25, 0.4, 3, 2, { art: 1 });
  const px = bildVon(50, 34, 1, [ordner, datei, winzig]);
  const faelle = [
    // point, expected [r, g, b, a]
    [[45, 5], [10, 20, 30, 255]], // background
    [[5, 25], [200, 180, 160, 255]], // the folder's body
    [[5, 8], [228, 218, 208, 255]], // its strip: white at half over the folder colour
    [[0, 5], [114, 109, 104, 255]], // the strip under the border (black at half)
    [[39, 25], [100, 90, 80, 255]], // the right border over the body
    [[38, 25], [200, 180, 160, 255]], // the tile under half a pixel is left out
    [[20, 24], [100, 150, 200, 255]], // the file at 55 % of its diagonal: its own colour
    [[29, 27], [42, 64, 85, 255]], // its border at half over the dome's dark corner
  ];
  for (const [[x, y], erwartet] of faelle) assert.deepEqual(px(x, y), erwartet, x + "," + y);
  // The dome is lighter towards the top left and darker towards the bottom right.
  const [hell, dunkel] = [px(11, 19), px(28, 26)];
  assert.ok(hell[0] > 100 && hell[2] > 200 && dunkel[0] < 100 && dunkel[2] < 200, JSON.stringify([hell, dunkel]));
});

test("rasterising at a ratio of 2: a border of 2 device pixels, a strip of 34, edges on whole pixels", () => {
  const ordner = k(1, 0.3, 0, 40, 30, 1, { ordner: true, kopf: true, art: 0 });
  const px = bildVon(82, 60, 2, [ordner]);
  assert.deepEqual(px(0, 40), [10, 20, 30, 255]); // 0.3 CSS pixels round to the first device pixel column 1
  assert.deepEqual([px(1, 40), px(2, 40), px(3, 40)].map((p) => p[0]), [100, 100, 200]);
  assert.deepEqual([px(10, 33), px(10, 34)].map((p) => p[0]), [228, 200]);
});
