// Resizable columns of the three lists, and names cut in the middle. Each
// list's module hands over its drawing function with `zeichnerSetzen`; the
// document is touched only when called.
import { merken } from "./merken.mjs";
import { menueAn } from "./rahmen.mjs";
import { t } from "./texte.mjs";

export const LUECKE = 10; // pixels between columns (the grids' column gap)
export const RAND = 24; // left plus right padding of a row
export const BREITE_MAX = 2400;

// The columns of the two file lists (the largest files and the duplicates),
// a fresh list for each table.
function dateiSpalten() {
  return [
    { key: "auswahl", fest: 26 },
    { key: "name", rest: true, min: 180, std: 180 },
    { key: "groesse", min: 64, std: 92 },
    { key: "zeit", min: 72, std: 92 },
    { key: "ort", min: 90, std: 360 },
  ];
}

// Per table: the element carrying the grid properties, the list and the
// columns in order.
export const SPALTEN = {
  ordner: {
    raster: "baum-spalte",
    liste: "baum",
    spalten: [
      { key: "name", rest: true, min: 180, std: 180 },
      { key: "groesse", min: 64, std: 92 },
      { key: "anteil", min: 80, std: 132 },
      { key: "dateien", min: 54, std: 74 },
      { key: "zeit", min: 72, std: 92 },
    ],
  },
  dateien: {
    raster: "p-dateien",
    liste: "dateiliste",
    spalten: dateiSpalten(),
  },
  duplikate: {
    raster: "dup-ergebnis",
    liste: "dup-liste",
    spalten: dateiSpalten(),
  },
};

// Current width of every non-fixed column, per table.
export const breiten = {};

function klemmen(w, min) {
  return Math.min(BREITE_MAX, Math.max(min, w));
}

export function standardBreiten(tabelle) {
  const b = {};
  for (const s of SPALTEN[tabelle].spalten) if (!s.fest) b[s.key] = s.std;
  return b;
}

// Stored widths: every finite number is taken, clamped; anything else falls
// back to the standard width column by column.
export function breitenLaden(tabelle, gespeichert) {
  const b = standardBreiten(tabelle);
  if (gespeichert && typeof gespeichert === "object" && !Array.isArray(gespeichert)) {
    for (const s of SPALTEN[tabelle].spalten) {
      if (s.fest) continue;
      const w = gespeichert[s.key];
      if (typeof w === "number" && Number.isFinite(w)) b[s.key] = klemmen(w, s.min);
    }
  }
  return b;
}

// The grid template and the minimum width of a table.
export function rasterText(tabelle) {
  const def = SPALTEN[tabelle];
  const b = breiten[tabelle] || standardBreiten(tabelle);
  let summe = RAND + LUECKE * (def.spalten.length - 1);
  const teile = [];
  for (const s of def.spalten) {
    if (s.fest) {
      teile.push(s.fest + "px");
      summe += s.fest;
      continue;
    }
    const w = Math.round(b[s.key]);
    teile.push(s.rest ? "minmax(" + w + "px, 1fr)" : w + "px");
    summe += w;
  }
  return { raster: teile.join(" "), min: summe };
}

export function spaltenAnwenden(tabelle) {
  const el = document.getElementById(SPALTEN[tabelle].raster);
  if (!el) return;
  const r = rasterText(tabelle);
  el.style.setProperty("--raster", r.raster);
  el.style.setProperty("--breite-min", r.min + "px");
  kopfAusrichten(tabelle);
}

function kopfHuelle(tabelle) {
  return document.querySelector('.kopf-huelle[data-tabelle="' + tabelle + '"]');
}

export function kopfAusrichten(tabelle) {
  const liste = document.getElementById(SPALTEN[tabelle].liste);
  const huelle = kopfHuelle(tabelle);
  if (!liste || !huelle) return;
  const balken = Math.max(0, liste.offsetWidth - liste.clientWidth);
  huelle.style.paddingRight = balken + "px";
  const kopf = huelle.firstElementChild;
  if (kopf) kopf.style.transform = "translateX(" + -liste.scrollLeft + "px)";
}

// Free width of the flexible column: the list's inner width less padding,
// gaps and every other column but the one left out.
export function restPlatzAus(tabelle, innen, ohne) {
  const def = SPALTEN[tabelle];
  const b = breiten[tabelle];
  let w = innen - RAND - LUECKE * (def.spalten.length - 1);
  for (const s of def.spalten) {
    if (s.rest || s.key === ohne) continue;
    w -= s.fest ? s.fest : b[s.key];
  }
  return w;
}

export function restPlatz(tabelle, ohne) {
  const liste = document.getElementById(SPALTEN[tabelle].liste);
  return restPlatzAus(tabelle, liste ? liste.clientWidth : 0, ohne);
}

// The values a change starts from; `eigen` is the header cell's rendered width.
export function startWerte(tabelle, i, eigen, rest) {
  const def = SPALTEN[tabelle].spalten;
  const s = def[i];
  const naechste = def[i + 1];
  const b = breiten[tabelle];
  return {
    eigen,
    nach: naechste && !naechste.fest ? b[naechste.key] : 0,
    rest: s.rest && naechste ? rest : 0,
    boden: b[s.key],
  };
}

// New widths while a column is changed by dx pixels. The flexible column
// either grows the table (past its free width, or with nothing to its right)
// or hands what it gives up to its right neighbour, so that its visible edge
// follows the pointer.
export function spalteSetzen(tabelle, i, start, dx) {
  const def = SPALTEN[tabelle].spalten;
  const s = def[i];
  const b = breiten[tabelle];
  if (!s || s.fest) return;
  const w = klemmen(start.eigen + dx, s.min);
  if (!s.rest) {
    b[s.key] = w;
    return;
  }
  const naechste = def[i + 1];
  const hatNaechste = naechste && !naechste.fest;
  if (!hatNaechste || w >= start.rest) {
    b[s.key] = w;
    if (hatNaechste) b[naechste.key] = start.nach;
  } else {
    b[s.key] = Math.max(s.min, Math.min(w, start.boden));
    b[naechste.key] = Math.min(BREITE_MAX, start.nach + (start.rest - w));
  }
}

// Each table's drawing function, from the module that shows the list.
const zeichner = new Map();

export function zeichnerSetzen(tabelle, f) {
  zeichner.set(tabelle, f);
}

export function zeichneTabelle(tabelle) {
  const f = zeichner.get(tabelle);
  if (!f) throw new Error("no drawing function for the table " + tabelle);
  f();
}

function breitenSpeichern(tabelle) {
  merken.schreib("spalten." + tabelle, breiten[tabelle]);
}

// The width of what a cell holds (a block cell is as wide as its column,
// whatever its text).
function zellInhalt(c) {
  const r = document.createRange();
  r.selectNodeContents(c);
  const w = r.getBoundingClientRect().width;
  return w > 0 ? w : c.scrollWidth;
}

// The width a column needs for its header and the rows drawn now.
export function inhaltsBreite(tabelle, key) {
  const def = SPALTEN[tabelle];
  const s = def.spalten.find((x) => x.key === key);
  const zelle = document.querySelector('.kopf-huelle[data-tabelle="' + tabelle + '"] [data-sp="' + key + '"]');
  let w = 0;
  if (zelle) {
    const beschriftung = zelle.querySelector(".kopftext, .sortierer") || zelle;
    w = textBreite(beschriftung, beschriftung.textContent) + 14;
  }
  if (tabelle === "ordner" && key === "anteil") return Math.ceil(klemmen(Math.max(w, s.std), s.min));
  const liste = document.getElementById(def.liste);
  if (liste) {
    const index = def.spalten.indexOf(s);
    for (const zeile of liste.querySelectorAll(".zeile:not(.mehr):not(.gruppenkopf)")) {
      const c = zeile.children[index];
      if (!c) continue;
      const voll = c.hasAttribute("data-voll") ? c : c.querySelector("[data-voll]");
      let b;
      if (voll === c) {
        b = textBreite(voll, voll.getAttribute("data-voll")) + 4;
      } else if (voll) {
        // What the cell holds besides its text (indent, arrow, symbol,
        // badges), measured by its content: a flexible cell is wider than
        // what it holds.
        const st = getComputedStyle(c);
        const rand = parseFloat(st.paddingLeft) + parseFloat(st.paddingRight);
        b = rand + zellInhalt(c) - voll.getBoundingClientRect().width + textBreite(voll, voll.getAttribute("data-voll")) + 4;
      } else {
        b = zellInhalt(c) + 2;
      }
      if (b > w) w = b;
    }
  }
  return Math.ceil(klemmen(w, s.min));
}

export function anpassen(tabelle, key) {
  breiten[tabelle][key] = inhaltsBreite(tabelle, key);
  breitenSpeichern(tabelle);
  spaltenAnwenden(tabelle);
  zeichneTabelle(tabelle);
}

export function spaltenZuruecksetzen(tabelle) {
  breiten[tabelle] = standardBreiten(tabelle);
  breitenSpeichern(tabelle);
  spaltenAnwenden(tabelle);
  zeichneTabelle(tabelle);
}

function zellBreite(tabelle, key) {
  const zelle = document.querySelector('.kopf-huelle[data-tabelle="' + tabelle + '"] [data-sp="' + key + '"]');
  return zelle ? zelle.getBoundingClientRect().width : breiten[tabelle][key];
}

// The handle in a column's header cell that changes the column's width.
function griffAnlegen(zelle, key) {
  const g = document.createElement("div");
  g.className = "griff";
  g.tabIndex = 0;
  g.setAttribute("role", "separator");
  g.setAttribute("aria-orientation", "vertical");
  g.dataset.griff = key;
  zelle.appendChild(g);
  return g;
}

// An event the handle takes for itself: neither the browser nor the header
// (its sorting, its menu) sees it.
function schlucken(e) {
  e.preventDefault();
  e.stopPropagation();
}

// What a change of column i starts from: the widths as they are drawn now.
function startJetzt(tabelle, i) {
  const s = SPALTEN[tabelle].spalten[i];
  return startWerte(tabelle, i, zellBreite(tabelle, s.key), s.rest ? restPlatz(tabelle, s.key) : 0);
}

// Column i changed by dx pixels from `start`, and drawn so.
function breiteZeigen(tabelle, i, start, dx) {
  spalteSetzen(tabelle, i, start, dx);
  spaltenAnwenden(tabelle);
  zeichneTabelle(tabelle);
}

// The window's events that end a drag, whichever comes first.
const ZUG_ENDE = ["pointerup", "pointercancel", "blur"];

// Dragging the handle: the width follows the pointer once it has moved two
// pixels, and is stored when the drag ends, however it ends.
function ziehenEinrichten(g, tabelle, i) {
  let zug = null;
  const ende = () => {
    if (!zug) return;
    const geaendert = zug.geaendert;
    zug = null;
    g.classList.remove("zieht");
    document.body.classList.remove("spalte-zieht");
    window.removeEventListener("pointermove", bewegen);
    for (const art of ZUG_ENDE) window.removeEventListener(art, ende);
    if (geaendert) breitenSpeichern(tabelle);
  };
  const bewegen = (e) => {
    if (!zug) return;
    const dx = e.clientX - zug.x;
    if (!zug.los && Math.abs(dx) < 2 && Math.abs(e.clientY - zug.y) < 2) return;
    zug.los = true;
    zug.geaendert = true;
    breiteZeigen(tabelle, i, zug.start, dx);
  };
  g.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || !e.isPrimary) return;
    schlucken(e);
    try {
      g.setPointerCapture(e.pointerId);
    } catch (_) {
      // window events carry the drag as well
    }
    zug = { x: e.clientX, y: e.clientY, los: false, geaendert: false, start: startJetzt(tabelle, i) };
    g.classList.add("zieht");
    document.body.classList.add("spalte-zieht");
    window.addEventListener("pointermove", bewegen);
    for (const art of ZUG_ENDE) window.addEventListener(art, ende);
  });
}

// The handle without dragging: a click is its own, a double click, Enter or
// Space fits the column to its content, the arrow keys change it by 10
// pixels (40 with Shift).
function griffBedienen(g, tabelle, i) {
  const key = SPALTEN[tabelle].spalten[i].key;
  g.addEventListener("click", schlucken);
  g.addEventListener("dblclick", (e) => {
    schlucken(e);
    anpassen(tabelle, key);
  });
  g.addEventListener("keydown", (e) => {
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      schlucken(e);
      const schritt = (e.shiftKey ? 40 : 10) * (e.key === "ArrowLeft" ? -1 : 1);
      breiteZeigen(tabelle, i, startJetzt(tabelle, i), schritt);
      breitenSpeichern(tabelle);
    } else if (e.key === "Enter" || e.key === " ") {
      schlucken(e);
      anpassen(tabelle, key);
    }
  });
}

export function griffeEinbauen(tabelle) {
  const huelle = kopfHuelle(tabelle);
  if (!huelle) return;
  SPALTEN[tabelle].spalten.forEach((s, i) => {
    if (s.fest) return;
    const zelle = huelle.querySelector('[data-sp="' + s.key + '"]');
    if (!zelle || zelle.querySelector(".griff")) return;
    const g = griffAnlegen(zelle, s.key);
    ziehenEinrichten(g, tabelle, i);
    griffBedienen(g, tabelle, i);
  });
  // The header's own menu: every width of the table back to its standard.
  huelle.addEventListener("contextmenu", (e) => {
    schlucken(e);
    menueAn(e.clientX, e.clientY, [{ text: t("sp.zurueck"), tun: () => spaltenZuruecksetzen(tabelle) }]);
  });
}

function griffTexte() {
  for (const g of document.querySelectorAll(".griff")) {
    g.title = t("sp.griff");
    g.setAttribute("aria-label", t("sp.griff"));
  }
}

export function spaltenStart() {
  for (const tabelle of Object.keys(SPALTEN)) {
    breiten[tabelle] = breitenLaden(tabelle, merken.lies("spalten." + tabelle, null));
    griffeEinbauen(tabelle);
    spaltenAnwenden(tabelle);
    const liste = document.getElementById(SPALTEN[tabelle].liste);
    if (liste) liste.addEventListener("scroll", () => kopfAusrichten(tabelle), { passive: true });
  }
  griffTexte();
}

// ---- cutting in the middle -------------------------------------------------

// The user-perceived characters of a text: a surrogate pair, a base with its
// combining marks, an emoji sequence stay one piece.
const segmentierer =
  typeof Intl !== "undefined" && typeof Intl.Segmenter === "function" ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;

export function zeichen(text) {
  const s = String(text);
  if (segmentierer) return Array.from(segmentierer.segment(s), (x) => x.segment);
  return s.match(/\P{M}\p{M}*|\p{M}+/gu) || [];
}

// The candidate that keeps n characters of `g` (an array of characters) with
// an extension of e characters: the end keeps the extension and a little
// more, the start what remains.
export function kuerzKandidat(g, n, e) {
  let ende = Math.max(Math.floor(0.45 * n), Math.min(n - 1, e + 3));
  let anfang = n - ende;
  if (anfang <= 0 && n >= 2) {
    anfang = 1;
    ende = n - 1;
  }
  if (anfang < 0) anfang = 0;
  if (ende < 0) ende = 0;
  return g.slice(0, anfang).join("") + "…" + (ende > 0 ? g.slice(g.length - ende).join("") : "");
}

export function endungsLaenge(g) {
  const punkt = g.lastIndexOf(".");
  if (punkt <= 0) return 0;
  const e = g.length - punkt;
  return e <= 8 ? e : 0;
}

export function mitteKuerzen(text, breite, mass) {
  const s = String(text);
  if (mass(s) <= breite) return s;
  const g = zeichen(s);
  const e = endungsLaenge(g);
  let lo = 0;
  let hi = g.length - 1;
  let best = null;
  while (lo <= hi) {
    const mitte = (lo + hi) >> 1;
    const k = kuerzKandidat(g, mitte, e);
    if (mass(k) <= breite) {
      best = k;
      lo = mitte + 1;
    } else {
      hi = mitte - 1;
    }
  }
  return best === null ? "…" : best;
}

let messLeinwand = null;
let messSchrift = "";

export function textBreite(el, text) {
  if (!messLeinwand) messLeinwand = document.createElement("canvas").getContext("2d");
  const st = getComputedStyle(el);
  const schrift = st.fontStyle + " " + st.fontWeight + " " + st.fontSize + " " + st.fontFamily;
  if (schrift !== messSchrift) {
    messLeinwand.font = schrift;
    messSchrift = schrift;
  }
  return messLeinwand.measureText(String(text)).width;
}

export function kuerzen(behaelter) {
  if (!behaelter) return;
  for (const el of behaelter.querySelectorAll("[data-voll]")) {
    const voll = el.getAttribute("data-voll");
    el.textContent = voll;
    const w = el.clientWidth;
    if (w > 0 && el.scrollWidth > w + 0.5) {
      el.textContent = mitteKuerzen(voll, w - 1, (x) => textBreite(el, x));
    }
  }
}
