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

// Request counter, snapshot of the drawn picture, the tooltip's tile.
const stand = { auftrag: 0, bild: null, tippId: -1, tippKachel: null, tippUhr: 0, dpiAbmelden: null };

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
      Z.kacheln = { kacheln: a.kacheln || [], namen: a.namen || {}, w: breite, h: hoehe, id };
      kachelZeichnen();
      krumenZeigen();
    },
    () => {
      // The root may have been removed; the picture stays until the next load.
      Z.kachelWurzel = 0;
    }
  );
}

function gradient(ctx, k) {
  const g = ctx.createLinearGradient(k.x, k.y, k.x + k.w, k.y + k.h);
  g.addColorStop(0, "rgba(255,255,255,.22)");
  g.addColorStop(0.55, "rgba(255,255,255,0)");
  g.addColorStop(1, "rgba(0,0,0,.16)");
  return g;
}

function kachelMalen(ctx, k, f, namen) {
  const name = namen[k.id];
  const s = kachelStil(k, name !== undefined);
  ctx.fillStyle = f[s.fuell];
  ctx.fillRect(k.x, k.y, k.w, k.h);
  if (s.streifen) {
    ctx.fillStyle = f.kopf;
    ctx.fillRect(k.x, k.y, k.w, KOPF);
  }
  if (s.verlauf) {
    ctx.fillStyle = gradient(ctx, k);
    ctx.fillRect(k.x, k.y, k.w, k.h);
  }
  // The label stays 5 pixels inside the edges, so border and label do not
  // meet whichever comes first.
  if (s.rand) ctx.strokeRect(k.x + 0.5, k.y + 0.5, Math.max(0, k.w - 1), Math.max(0, k.h - 1));
  if (s.name) {
    ctx.fillStyle = f[s.text];
    schreibe(ctx, name, k.x + 5, k.y + s.nameY, k.w - 10);
  }
}

export function kachelZeichnen() {
  const d = Z.kacheln;
  const leinwand = $("kachel-bild");
  if (!d || !leinwand) return;
  const dpr = window.devicePixelRatio || 1;
  leinwand.width = Math.round(d.w * dpr);
  leinwand.height = Math.round(d.h * dpr);
  const ctx = leinwand.getContext("2d");
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const f = farbenLesen();
  ctx.fillStyle = f.grund;
  ctx.fillRect(0, 0, d.w, d.h);
  ctx.font = '11.5px Inter, "Segoe UI", sans-serif';
  ctx.textBaseline = "middle";
  ctx.lineWidth = 1;
  ctx.strokeStyle = f.rand;
  for (const k of d.kacheln) {
    if (k.w < 0.5 || k.h < 0.5) continue;
    kachelMalen(ctx, k, f, d.namen);
  }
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
  kachelnLaden,
  kachelUmschalten,
  wurzelSetzen,
});
