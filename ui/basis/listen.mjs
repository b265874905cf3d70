// What the lists share: the row of one file, the rows a virtual list draws,
// keeping the focused row in view and the form of the key table (the tree
// too), and the mouse and key handling of the two file lists (the largest
// files and the duplicates), to which a list's module passes what differs as
// functions.
import { datum, groesse, pfadVerbinden, schutzText } from "./formate.mjs";
import { melde } from "./rahmen.mjs";
import { zeigen } from "./schale.mjs";
import { SYMBOL } from "./symbole.mjs";
import { angemeldet, melden, teil } from "./teile.mjs";
import { esc } from "./texte.mjs";
import { Z, ZH } from "./zustand.mjs";

// The HTML of one file row in the columns check box, name, size, date and
// folder. `abzeichen` is an already chosen text or empty; `i` the row's
// index in its list; `fokus` whether it is the list's focused row.
export function dateiZeile(z, oben, gewaehlt, abzeichen, i, fokus) {
  const schutz = schutzText(z);
  const voll = z.ort ? pfadVerbinden(z.ort, z.name) : String(z.name);
  const ort = z.ort || "";
  let h =
    '<div class="zeile' + (gewaehlt ? " gewaehlt" : "") + (fokus ? " fokus" : "") + '" role="row" aria-selected="' + !!gewaehlt + '" data-i="' + i +
    '" data-id="' + esc(z.id) + '" style="top:' + oben + 'px">' +
    '<div class="zelle"><input type="checkbox" tabindex="-1"' + (gewaehlt ? " checked" : "") + (schutz ? " disabled" : "") +
    ' aria-label="' + esc(z.name) + '"></div>' +
    '<div class="zelle z-name"><span class="symbol">' + SYMBOL.datei(z.art) + "</span>" +
    '<span class="name" data-voll="' + esc(z.name) + '" title="' + esc(voll) + '">' + esc(z.name) + "</span>";
  if (schutz) h += '<span class="schloss" title="' + esc(schutz) + '">' + SYMBOL.schloss + "</span>";
  if (abzeichen) h += '<span class="abzeichen bleibt">' + esc(abzeichen) + "</span>";
  h +=
    '</div><div class="zelle zahl">' + esc(groesse(z.groesse)) + "</div>" +
    '<div class="zelle neben">' + esc(datum(z.zeit)) + "</div>" +
    '<div class="zelle neben z-ort"><span class="name" data-voll="' + esc(ort) + '" title="' + esc(ort) + '">' + esc(ort) +
    "</span></div></div>";
  return h;
}

// The rows to draw: the visible window and six more above and below.
export function sichtbereich(scrollTop, hoehe, anzahl) {
  const von = Math.max(0, Math.floor(scrollTop / ZH) - 6);
  const bis = Math.min(anzahl, Math.ceil((scrollTop + hoehe) / ZH) + 6);
  return { von, bis };
}

// Where the focus goes for a key, over `anzahl` rows of which `istZeile(i)`
// tells the file rows (a duplicate group's header is none): the next or
// previous file row, a page of rows on, the first or the last; the same
// index when there is none that way, null for a key of no movement.
export function fokusZiel(taste, i, anzahl, istZeile, seite) {
  const suchen = (von, schritt) => {
    for (let j = von; j >= 0 && j < anzahl; j += schritt) if (istZeile(j)) return j;
    return null;
  };
  const nahe = (j) => {
    const k = Math.max(0, Math.min(anzahl - 1, j));
    return suchen(k, 1) ?? suchen(k, -1);
  };
  let ziel;
  if (taste === "ArrowDown") ziel = suchen(i + 1, 1);
  else if (taste === "ArrowUp") ziel = suchen(i - 1, -1);
  else if (taste === "PageDown") ziel = nahe(i + seite);
  else if (taste === "PageUp") ziel = nahe(i - seite);
  else if (taste === "Home") ziel = suchen(0, 1);
  else if (taste === "End") ziel = suchen(anzahl - 1, -1);
  else return null;
  return ziel === null ? i : ziel;
}

// Scrolls the list just so far that row i is whole in view.
export function zeileInSicht(liste, i) {
  const oben = i * ZH;
  if (oben < liste.scrollTop) liste.scrollTop = oben;
  else if (oben + ZH > liste.scrollTop + liste.clientHeight) liste.scrollTop = oben + ZH - liste.clientHeight;
}

// The keys of a list, the tree's and the file lists' in one form: a key
// that moves the focus (fokusZiel, from row i over `anzahl` rows) goes to
// `bewegen(ziel)`; any other key runs its entry in the table `tasten`. A key
// handled is kept from the browser; without rows the focus stays.
export function listenTaste(e, liste, { i, anzahl, istZeile, bewegen }, tasten) {
  const seite = Math.max(1, Math.floor(liste.clientHeight / ZH) - 1);
  const ziel = anzahl ? fokusZiel(e.key, i, anzahl, istZeile, seite) : null;
  if (ziel !== null) bewegen(ziel);
  else if (Object.hasOwn(tasten, e.key)) tasten[e.key]();
  else return;
  e.preventDefault();
}

// Mouse and keys of a file list. `art` is the list's kind ("dateien" or
// "duplikate"), whose focused row is Z.fokus[art]. `zeileBei(i)` gives the
// file row at index i (or null for a row that is none); `anzahl()` the rows;
// `klicken(zeile)` changes the selection and answers whether it did;
// `zeichnen()` draws the list again. The arrows, Page Up and Down, Home and
// End move the focus and leave the selection alone, which is ticked row by
// row as its check boxes show; Space ticks the focused row as a click does.
export function listenKlick(liste, art, { zeileBei, anzahl, klicken, zeichnen }) {
  // The list's element and kind with what its module passed, for the
  // handlers below.
  const dl = { liste, art, zeileBei, anzahl, klicken, zeichnen };
  druckVerdrahten(dl);
  liste.addEventListener("dblclick", (e) => {
    const r = zeileVon(dl, e);
    if (r && r.z) zeigen(r.z);
  });
  liste.addEventListener("contextmenu", (e) => {
    e.preventDefault();
    const r = zeileVon(dl, e);
    if (r && r.z && angemeldet("entfernen")) teil("entfernen").menueZeigen(e, art, r.z.id);
  });
  liste.addEventListener("keydown", (e) => dateiTaste(dl, e));
  liste.addEventListener("scroll", () => zeichnen(), { passive: true });
}

function zeileVon(dl, e) {
  const el = e.target.closest(".zeile");
  return el ? { i: Number(el.dataset.i), z: dl.zeileBei(Number(el.dataset.i)) } : null;
}

// Ticks or unticks a row; answers whether the list was drawn again.
function umschalten(dl, z) {
  if (z.schutz) {
    melde(schutzMeldung(z), 4000);
    return false;
  }
  if (!dl.klicken(z)) return false;
  dl.zeichnen();
  melden("auswahl", dl.art);
  return true;
}

function waehlen(dl, r) {
  Z.fokus[dl.art] = r.i;
  if (!umschalten(dl, r.z)) dl.zeichnen();
}

// A press on a row gives the list the keys. A click ticks the row. The list
// is drawn anew whenever an answer, a scroll or a size change comes: when
// that replaced the pressed row before the release, the browser sends no
// click, so the release on the same row ticks it instead.
function druckVerdrahten(dl) {
  const liste = dl.liste;
  let druck = null;
  liste.addEventListener("mousedown", (e) => {
    const r = zeileVon(dl, e);
    druck = r && r.z && e.button === 0 ? { i: r.i, zeile: e.target.closest(".zeile"), erledigt: false } : null;
    if (!r || !r.z || e.button === 1) return;
    e.preventDefault();
    liste.focus({ preventScroll: true });
  });
  liste.addEventListener("mouseup", (e) => {
    const r = zeileVon(dl, e);
    const d = druck;
    if (!d || d.zeile.isConnected || !r || !r.z || e.button !== 0 || r.i !== d.i) return;
    // A click of this same press, should one still come, is the release's.
    d.erledigt = true;
    setTimeout(() => {
      if (druck === d) druck = null;
    }, 0);
    waehlen(dl, r);
  });
  liste.addEventListener("click", (e) => {
    const erledigt = druck && druck.erledigt;
    druck = null;
    const r = zeileVon(dl, e);
    if (!r || !r.z) return;
    // The check box follows the selection, not its own click.
    if (e.target.matches("input")) e.preventDefault();
    if (!erledigt) waehlen(dl, r);
  });
}

function dateiTaste(dl, e) {
  const n = dl.anzahl();
  const i = Math.max(0, Math.min(n - 1, Z.fokus[dl.art] || 0));
  const z = n ? dl.zeileBei(i) : null;
  const bewegen = (ziel) => {
    Z.fokus[dl.art] = ziel;
    zeileInSicht(dl.liste, ziel);
    dl.zeichnen();
  };
  listenTaste(e, dl.liste, { i, anzahl: n, istZeile: (j) => !!dl.zeileBei(j), bewegen }, {
    " ": () => {
      if (z) umschalten(dl, z);
    },
    Delete: () => {
      if (angemeldet("entfernen")) teil("entfernen").auswahlWegFragen();
    },
    ContextMenu: () => {
      if (z && angemeldet("entfernen")) teil("entfernen").menueZeigen(null, dl.art, z.id);
    },
  });
}

// The toast for a click on a protected row.
export function schutzMeldung(z) {
  return z.name + ": " + schutzText(z);
}
