// The treemap beside the folder tree (the part "kachel"): loading the tiles
// for the drawing area's exact size, drawing them on the canvas in the
// theme's colours, the gold frame on the tree's focused entry, the hit test,
// the breadcrumbs, pointer and tooltip, showing and hiding the column, and
// the kind legend. The pure pieces (kachelBei, schreibe, tippLage,
// kachelStil) need no document.
import { groesse } from "../basis/formate.mjs";
import { merken } from "../basis/merken.mjs";
import { $ } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { ART_NAMEN } from "../basis/symbole.mjs";
import { anmelden } from "../basis/teile.mjs";
import { esc, t } from "../basis/texte.mjs";
import { Z } from "../basis/zustand.mjs";
import { zeigeImBaum } from "./ordner.mjs";

const KOPF = 17; // height of a folder tile's name strip
const TIPP_BREITE = 320; // assumed size of the tooltip when placing it
const TIPP_HOEHE = 70;
const TIPP_MS = 60;

// Request counter, snapshot of the drawn picture, the tooltip's tile, and the
// way from the scanned root to the root the breadcrumbs last showed.
const stand = { auftrag: 0, bild: null, tippId: -1, tippKachel: null, tippUhr: 0, dpiAbmelden: null, krumen: { id: 0, kette: [] } };

// ---- pure pieces --------------------------------------------------------

// The tile under a point: of the tiles holding it (edges half-open), the
// deepest; among equal depths the later one in the list.
export function kachelBei(px, py, liste = Z.kacheln ? Z.kacheln.kacheln : []) {
  let best = null;
  for (const k of liste || []) {
    if (px < k.x || py < k.y || px >= k.x + k.w || py >= k.y + k.h) continue;
    if (!best || k.tiefe >= best.tiefe) best = k;
  }
  return best;
}

// A label within a width: nothing below 12 pixels, the whole text when it
// fits, else the longest start that fits with "…", found by halving.
export function schreibe(ctx, text, x, y, w) {
  if (!(w >= 12)) return;
  const s = String(text);
  if (ctx.measureText(s).width <= w) {
    ctx.fillText(s, x, y);
    return;
  }
  const zeichen = Array.from(s);
  let lo = 1;
  let hi = zeichen.length - 1;
  let best = 0;
  while (lo <= hi) {
    const mitte = (lo + hi) >> 1;
    if (ctx.measureText(zeichen.slice(0, mitte).join("") + "…").width <= w) {
      best = mitte;
      lo = mitte + 1;
    } else {
      hi = mitte - 1;
    }
  }
  if (best > 0) ctx.fillText(zeichen.slice(0, best).join("") + "…", x, y);
}

// Where the tooltip goes for a pointer at (px, py) of an area b × h: right of
// and below the pointer, or left of or above it where it would pass an edge.
export function tippLage(px, py, b, h) {
  let links = px + 14;
  let oben = py + 14;
  if (links + TIPP_BREITE > b) links = Math.max(4, px - 330);
  if (oben + TIPP_HOEHE > h) oben = Math.max(4, py - 74);
  return { links, oben };
}

// How a tile is drawn: its fill (a colour name of `farben`), and whether it
// gets the name strip, the domed gradient, the border and a label.
export function kachelStil(k, benannt) {
  if (k.ordner && !k.rest) {
    return { fuell: "ordner", streifen: !!k.kopf, verlauf: false, rand: true, name: !!k.kopf && benannt, nameY: 9, text: "tinte" };
  }
  const art = !k.rest && k.art >= 1 && k.art <= ART_NAMEN.length ? ART_NAMEN[k.art - 1] : "sonst";
  return {
    fuell: k.rest ? "rest" : art,
    streifen: false,
    verlauf: k.w > 6 && k.h > 6,
    rand: k.w >= 3 && k.h >= 3,
    name: benannt && !k.rest && k.w >= 46 && k.h >= 28,
    nameY: 11,
    text: "kacheltext",
  };
}

// ---- colours ------------------------------------------------------------

function farbenLesen() {
  const st = getComputedStyle(document.documentElement);
  const wert = (n) => st.getPropertyValue(n).trim();
  const f = {};
  for (const a of ART_NAMEN) f[a] = wert("--a-" + a);
  f.ordner = wert("--a-ordner");
  f.rest = wert("--a-rest");
  f.rand = wert("--kachel-rand");
  f.kopf = wert("--kachel-kopf");
  f.kacheltext = wert("--kachel-text");
  f.tinte = wert("--tinte");
  f.gold = wert("--gold");
  f.grund = wert("--flaeche2");
  return f;
}

// ---- loading and drawing ------------------------------------------------

function gezeigt() {
  return Z.kachelAn && Z.reiter === "ordner" && !$("ergebnis").classList.contains("versteckt");
}

export function kachelnLaden() {
  return laden(null);
}

// The ancestors of a root, scanned root first, as its breadcrumbs showed them.
function vorfahrenVon(id) {
  return stand.krumen.id === id ? stand.krumen.kette.slice() : [];
}

// `vorfahren`: the ancestors still to try when the root was removed.
function laden(vorfahren) {
  if (!gezeigt()) return Promise.resolve();
  const flaeche = $("kachel-flaeche");
  const breite = flaeche.clientWidth;
  const hoehe = flaeche.clientHeight;
  if (breite < 20 || hoehe < 20) return Promise.resolve();
  const auftrag = ++stand.auftrag;
  const id = Z.kachelWurzel;
  return rufe("kacheln", { id, breite, hoehe }).then(
    (a) => {
      if (auftrag !== stand.auftrag) return;
      const kacheln = a.kacheln || [];
      // Under another root, or once removed, the tooltip's tile is gone.
      if (!Z.kacheln || Z.kacheln.id !== id || !kacheln.some((k) => k.id === stand.tippId)) tippVerstecken();
      Z.kacheln = { kacheln, namen: a.namen || {}, w: breite, h: hoehe, id };
      kachelZeichnen();
      krumenZeigen();
    },
    (e) => {
      if (auftrag !== stand.auftrag) return undefined;
      // The root was removed: the nearest ancestor still there becomes the
      // root, so that the map, its breadcrumbs and its tiles show the tree
      // as it is now. Any other failure starts again at the scanned root,
      // the picture staying until the next load.
      if (String(e) === "weg" && id !== 0) {
        const rest = vorfahren || vorfahrenVon(id);
        Z.kachelWurzel = rest.length ? rest.pop() : 0;
        return laden(rest);
      }
      Z.kachelWurzel = 0;
      if (String(e) === "weg") leeren();
      return undefined;
    }
  );
}

// The scanned root itself is gone: no tile stands for anything any more.
function leeren() {
  Z.kacheln = null;
  stand.bild = null;
  tippVerstecken();
  const leinwand = $("kachel-bild");
  leinwand.width = 0;
  leinwand.height = 0;
  $("krumen").innerHTML = "";
}

// ---- the picture ----------------------------------------------------------

// The tiles are rasterised here, into the canvas's pixels, rather than
// drawn call by call: the canvas spends tens of microseconds on each filled,
// domed or framed rectangle, which for tens of thousands of tiles is far
// beyond a frame, while filling pixel rows is memory speed. Edges fall on
// whole device pixels; colours are [r, g, b, a] with a from 0 to 1.
const KLEIN_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function packen(r, g, b) {
  return KLEIN_ENDIAN ? ((255 << 24) | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 255) >>> 0;
}
// A translucent colour over an opaque one.
function ueber(unten, oben) {
  const a = oben[3];
  return [0, 1, 2].map((i) => Math.round(unten[i] * (1 - a) + oben[i] * a));
}

function zeilenFuellen(buf, breite, x0, x1, y0, y1, p) {
  for (let y = y0; y < y1; y++) buf.fill(p, y * breite + x0, y * breite + x1);
}

// The dome: a linear gradient from the top-left to the bottom-right corner,
// white at .22 fading out by 0.55, then black up to .16, over the tile's
// own colour. `b8` is the picture as bytes, red, green, blue, alpha.
function kuppel(b8, breite, x0, x1, y0, y1, farbe) {
  const w = x1 - x0;
  const h = y1 - y0;
  const n = w * w + h * h;
  const [r, g, b] = farbe;
  for (let y = y0; y < y1; y++) {
    const ty = (y + 0.5 - y0) * h;
    let o = (y * breite + x0) * 4;
    for (let x = x0; x < x1; x++, o += 4) {
      const t = ((x + 0.5 - x0) * w + ty) / n;
      if (t <= 0.55) {
        const a = 0.22 * (1 - t / 0.55);
        b8[o] = r + (255 - r) * a;
        b8[o + 1] = g + (255 - g) * a;
        b8[o + 2] = b + (255 - b) * a;
      } else {
        const a = 1 - (0.16 * ((t < 1 ? t : 1) - 0.55)) / 0.45;
        b8[o] = r * a;
        b8[o + 1] = g * a;
        b8[o + 2] = b * a;
      }
      b8[o + 3] = 255;
    }
  }
}

// A frame of `d` pixels inside the rectangle's edges, in a translucent colour.
function rahmen(b8, breite, x0, x1, y0, y1, d, farbe) {
  const a = farbe[3];
  const r = farbe[0] * a;
  const g = farbe[1] * a;
  const b = farbe[2] * a;
  const rest = 1 - a;
  const dy = Math.min(d, y1 - y0);
  const dx = Math.min(d, x1 - x0);
  const punkte = (y, von, bis) => {
    for (let o = (y * breite + von) * 4, e = (y * breite + bis) * 4; o < e; o += 4) {
      b8[o] = b8[o] * rest + r;
      b8[o + 1] = b8[o + 1] * rest + g;
      b8[o + 2] = b8[o + 2] * rest + b;
    }
  };
  for (let y = y0; y < y1; y++) {
    if (y < y0 + dy || y >= y1 - dy) {
      punkte(y, x0, x1);
    } else {
      punkte(y, x0, x0 + dx);
      punkte(y, Math.max(x0 + dx, x1 - dx), x1);
    }
  }
}

// Rasterises the tiles in list order into `buf` (breite x hoehe device
// pixels, `dpr` of them per CSS pixel); the labels are left to the canvas.
export function rastern(buf, breite, hoehe, dpr, liste, farben) {
  const b8 = new Uint8ClampedArray(buf.buffer, buf.byteOffset, buf.byteLength);
  buf.fill(packen(...farben.grund));
  const gepackt = {};
  for (const [n, f] of Object.entries(farben)) gepackt[n] = packen(...ueber(farben.grund, f));
  const streifen = packen(...ueber(ueber(farben.grund, farben.ordner), farben.kopf));
  const rand = Math.max(1, Math.round(dpr));
  const kopf = Math.round(KOPF * dpr);
  for (const k of liste) {
    if (k.w < 0.5 || k.h < 0.5) continue;
    const x0 = Math.max(0, Math.round(k.x * dpr));
    const y0 = Math.max(0, Math.round(k.y * dpr));
    const x1 = Math.min(breite, Math.max(x0 + 1, Math.round((k.x + k.w) * dpr)));
    const y1 = Math.min(hoehe, Math.max(y0 + 1, Math.round((k.y + k.h) * dpr)));
    if (x0 >= x1 || y0 >= y1) continue;
    const s = kachelStil(k, false);
    if (s.verlauf) kuppel(b8, breite, x0, x1, y0, y1, ueber(farben.grund, farben[s.fuell]));
    else zeilenFuellen(buf, breite, x0, x1, y0, y1, gepackt[s.fuell]);
    if (s.streifen) zeilenFuellen(buf, breite, x0, x1, y0, Math.min(y1, y0 + kopf), streifen);
    if (s.rand) rahmen(b8, breite, x0, x1, y0, y1, rand, farben.rand);
  }
}

// A CSS colour as [r, g, b, a], read through a canvas of one pixel.
const rgbaSchon = new Map();
let rgbaLeinwand = null;
function rgba(text) {
  let f = rgbaSchon.get(text);
  if (f) return f;
  if (!rgbaLeinwand) rgbaLeinwand = document.createElement("canvas").getContext("2d", { willReadFrequently: true });
  const c = rgbaLeinwand;
  c.clearRect(0, 0, 1, 1);
  c.fillStyle = "#000";
  c.fillStyle = text;
  c.fillRect(0, 0, 1, 1);
  const d = c.getImageData(0, 0, 1, 1).data;
  f = [d[0], d[1], d[2], d[3] / 255];
  rgbaSchon.set(text, f);
  return f;
}

function beschriften(ctx, d, f) {
  for (const k of d.kacheln) {
    const name = d.namen[k.id];
    if (name === undefined || k.w < 0.5 || k.h < 0.5) continue;
    const s = kachelStil(k, true);
    if (!s.name) continue;
    ctx.fillStyle = f[s.text];
    schreibe(ctx, name, k.x + 5, k.y + s.nameY, k.w - 10);
  }
}

export function kachelZeichnen() {
  const d = Z.kacheln;
  const leinwand = $("kachel-bild");
  if (!d || !leinwand) return;
  const dpr = window.devicePixelRatio || 1;
  const breite = Math.round(d.w * dpr);
  const hoehe = Math.round(d.h * dpr);
  leinwand.width = breite;
  leinwand.height = hoehe;
  if (!breite || !hoehe) return;
  const ctx = leinwand.getContext("2d");
  const f = farbenLesen();
  const bild = ctx.createImageData(breite, hoehe);
  const farben = {};
  for (const n of Object.keys(f)) farben[n] = rgba(f[n]);
  rastern(new Uint32Array(bild.data.buffer), breite, hoehe, dpr, d.kacheln, farben);
  ctx.putImageData(bild, 0, 0);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.font = '11.5px Inter, "Segoe UI", sans-serif';
  ctx.textBaseline = "middle";
  beschriften(ctx, d, f);
  kachelMarkieren(true);
  dpiBeobachten();
}

// The gold frame on the tree's focused entry, over the saved picture.
export function kachelMarkieren(neu) {
  const d = Z.kacheln;
  const leinwand = $("kachel-bild");
  if (!d || !leinwand || !leinwand.width || !leinwand.height) return;
  const ctx = leinwand.getContext("2d");
  if (neu || !stand.bild) stand.bild = ctx.getImageData(0, 0, leinwand.width, leinwand.height);
  else ctx.putImageData(stand.bild, 0, 0);
  const s = Z.sicht[Z.fokus.ordner];
  if (!s || !s.zeile) return;
  const k = d.kacheln.find((x) => x.id === s.zeile.id && !x.rest);
  if (!k) return;
  ctx.strokeStyle = farbenLesen().gold;
  ctx.lineWidth = 3;
  ctx.strokeRect(k.x + 1.5, k.y + 1.5, Math.max(0, k.w - 3), Math.max(0, k.h - 3));
  ctx.lineWidth = 1;
}

// A change of the device pixel ratio (the window moved to another monitor)
// redraws like a size change does; the query is renewed for the new ratio.
function dpiBeobachten() {
  if (stand.dpiAbmelden || !window.matchMedia) return;
  const q = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
  if (!q.addEventListener) return;
  const neu = () => {
    q.removeEventListener("change", neu);
    stand.dpiAbmelden = null;
    kachelnLaden();
  };
  q.addEventListener("change", neu);
  stand.dpiAbmelden = neu;
}

// ---- breadcrumbs, pointer, tooltip --------------------------------------

export function wurzelSetzen(id) {
  Z.kachelWurzel = id;
  return kachelnLaden();
}

export function krumenZeigen() {
  const wurzel = Z.kachelWurzel;
  return rufe("eintrag", { id: wurzel }).then(
    (a) => {
      if (wurzel !== Z.kachelWurzel) return;
      stand.krumen = { id: wurzel, kette: (a.kette || []).slice() };
      const ids = (a.kette || []).concat([wurzel]);
      const ziel = Z.info && Z.info.info ? Z.info.info.ziel : "";
      const namen = (a.namen || []).concat([wurzel === 0 ? ziel : a.zeile ? a.zeile.name : ""]);
      $("krumen").innerHTML = ids
        .map((id, i) =>
          '<button type="button" class="krume' + (i === ids.length - 1 ? " letzte" : "") + '" data-id="' + id + '">' + esc(namen[i]) + "</button>"
        )
        .join('<span class="krumen-trenner"> › </span>');
    },
    () => {}
  );
}

function tippVerstecken() {
  $("kachel-tipp").classList.add("versteckt");
  clearTimeout(stand.tippUhr);
  stand.tippId = -1;
  stand.tippKachel = null;
}

function tippText(k, a) {
  if (k.rest) return "<b>" + esc(a.pfad) + "</b> " + esc(t("art.sonst"));
  const z = a.zeile || {};
  let h = "<b>" + esc(z.name) + "</b> " + esc(groesse(z.groesse));
  if (z.art) h += " · " + esc(t("art." + z.art));
  if (z.ort) h += '<br><small class="tipp-ort">' + esc(z.ort) + "</small>";
  return h;
}

function punkt(e) {
  const r = $("kachel-bild").getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
}

export function kachelMaus(e) {
  const p = punkt(e);
  const k = kachelBei(p.x, p.y);
  const tipp = $("kachel-tipp");
  if (!k) {
    tippVerstecken();
    return;
  }
  const flaeche = $("kachel-flaeche");
  const lage = tippLage(p.x, p.y, flaeche.clientWidth, flaeche.clientHeight);
  tipp.style.left = lage.links + "px";
  tipp.style.top = lage.oben + "px";
  // A rest tile shares its id with its folder's tile: it always counts as new.
  if (k.id === stand.tippId && !k.rest && !stand.tippKachel.rest) return;
  stand.tippId = k.id;
  stand.tippKachel = k;
  clearTimeout(stand.tippUhr);
  stand.tippUhr = setTimeout(() => {
    rufe("eintrag", { id: k.id }).then(
      (a) => {
        if (stand.tippKachel !== k) return;
        tipp.innerHTML = tippText(k, a);
        tipp.classList.remove("versteckt");
      },
      () => {}
    );
  }, TIPP_MS);
}

export function kachelUmschalten(an) {
  Z.kachelAn = !!an;
  merken.schreib("kachel", Z.kachelAn);
  $("kachel-spalte").classList.toggle("versteckt", !Z.kachelAn);
  $("kachel-auf").classList.toggle("versteckt", Z.kachelAn);
  if (Z.kachelAn) requestAnimationFrame(() => kachelnLaden());
}

export function artenLegende() {
  $("arten-legende").innerHTML = ART_NAMEN.map(
    (a) => '<span><i class="punkt" style="background:var(--a-' + a + ')"></i>' + esc(t("art." + a)) + "</span>"
  ).join("");
}

function verdrahten() {
  const leinwand = $("kachel-bild");
  leinwand.addEventListener("click", (e) => {
    const p = punkt(e);
    const k = kachelBei(p.x, p.y);
    if (k) zeigeImBaum(k.id);
  });
  leinwand.addEventListener("dblclick", (e) => {
    const p = punkt(e);
    const k = kachelBei(p.x, p.y);
    if (k && k.ordner && k.id !== Z.kachelWurzel) wurzelSetzen(k.id);
  });
  leinwand.addEventListener("mousemove", kachelMaus);
  leinwand.addEventListener("mouseleave", tippVerstecken);
  $("krumen").addEventListener("click", (e) => {
    const b = e.target.closest(".krume");
    if (b) wurzelSetzen(Number(b.dataset.id));
  });
  $("kachel-zu").addEventListener("click", () => kachelUmschalten(false));
  $("kachel-auf").addEventListener("click", () => kachelUmschalten(true));
  $("kachel-spalte").classList.toggle("versteckt", !Z.kachelAn);
  $("kachel-auf").classList.toggle("versteckt", Z.kachelAn);
}

anmelden("kachel", {
  start() {
    artenLegende();
    verdrahten();
  },
  zuruecksetzen() {
    stand.auftrag++;
    stand.bild = null;
    stand.krumen = { id: 0, kette: [] };
    tippVerstecken();
    $("krumen").innerHTML = "";
  },
  gezeigt(name) {
    if (name === "ordner") kachelnLaden();
  },
  groesse: kachelnLaden,
  thema: kachelZeichnen,
  fokus(liste) {
    if (liste === "ordner") kachelMarkieren(false);
  },
});
