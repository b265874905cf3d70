// The peer side of the treemap comparison: d3-hierarchy's squarified treemap
// on the same sizes that quarn-bench lays out.
//   node kacheln_vergleich.js groessen N DATEI        writes N sizes, largest first
//   node kacheln_vergleich.js flach DATEI W H         one flat list on one canvas
//   node kacheln_vergleich.js hierarchie DATEI W H    the hierarchy quarn laid out,
//                                                     with the same frames and headers
// Each layout prints one JSON line per tiling ratio: timings and mean aspect ratio.
"use strict";
const fs = require("fs");
const path = require("path");
const d3 = require(path.join(__dirname, "d3", "node_modules", "d3-hierarchy"));

function messen(runden, f) {
  const t = [];
  for (let i = 0; i < runden; i++) {
    const t0 = process.hrtime.bigint();
    f();
    t.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  t.sort((a, b) => a - b);
  return { beste_s: t[0], median_s: t[t.length >> 1] };
}

function mittleresVerhaeltnis(wurzel) {
  let s = 0, n = 0;
  for (const k of wurzel.descendants()) {
    if (k === wurzel) continue;
    const w = k.x1 - k.x0, h = k.y1 - k.y0;
    if (!(w > 0 && h > 0)) continue;
    s += Math.max(w / h, h / w);
    n++;
  }
  return n ? s / n : 0;
}

const VERHAELTNISSE = [["eins", 1], ["phi", (1 + Math.sqrt(5)) / 2]];

function auslegen(daten, W, H, mitRahmen, runden) {
  for (const [name, r] of VERHAELTNISSE) {
    // building the hierarchy and summing is preparation, not layout
    const wurzel = d3.hierarchy(daten, (d) => d.c).sum((d) => (d.c ? 0 : d.v));
    let karte = d3.treemap().tile(d3.treemapSquarify.ratio(r)).size([W, H]).round(false);
    if (mitRahmen) {
      const kopf = (n) => (n.x1 - n.x0 >= 64 && n.y1 - n.y0 >= 41 ? 17 : 1);
      karte = karte
        .paddingTop((n) => (n.depth === 0 ? 0 : kopf(n)))
        .paddingLeft((n) => (n.depth === 0 ? 0 : 1))
        .paddingRight((n) => (n.depth === 0 ? 0 : 1))
        .paddingBottom((n) => (n.depth === 0 ? 0 : 1));
    }
    karte(wurzel); // warm-up
    const z = messen(runden, () => karte(wurzel));
    console.log(JSON.stringify({
      d3_verhaeltnis: name, knoten: wurzel.descendants().length - 1,
      mittleres_verhaeltnis: mittleresVerhaeltnis(wurzel), layout: z,
    }));
  }
}

const [art, a, b, c] = process.argv.slice(2);
if (art === "groessen") {
  // sizes spread over six orders of magnitude, from a fixed generator
  let x = 0x2545f491;
  const n = Number(a), g = [];
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    g.push(Math.floor(Math.exp((x / 4294967296) * 14)) + 1);
  }
  g.sort((p, q) => q - p);
  fs.writeFileSync(b, g.join("\n") + "\n");
} else if (art === "flach") {
  const g = fs.readFileSync(a, "utf8").trim().split("\n").map(Number);
  auslegen({ c: g.map((v) => ({ v })) }, Number(b), Number(c), false, 15);
} else if (art === "hierarchie") {
  auslegen(JSON.parse(fs.readFileSync(a, "utf8")), Number(b), Number(c), true, 9);
} else {
  console.error("usage: node kacheln_vergleich.js groessen N DATEI | flach DATEI W H | hierarchie DATEI W H");
  process.exit(2);
}
