// The page's entry: start-up and the global wiring. Loaded last of the
// page's modules; starts once the document and every module have loaded,
// so every tab's module has registered its part by then (basis/teile.mjs).
import { merken } from "./basis/merken.mjs";
import { $, gezeigteSeite, menueZu, zeigeSeite } from "./basis/rahmen.mjs";
import { rufe } from "./basis/rufe.mjs";
import { spaltenStart } from "./basis/spalten.mjs";
import { melden, teil } from "./basis/teile.mjs";
import { PLATTFORM, adminSetzen, plattformSetzen, spracheSetzen, texte } from "./basis/texte.mjs";
import { Z, intern } from "./basis/zustand.mjs";
import "./reiter/dateien.mjs";
import "./reiter/duplikate.mjs";
import "./reiter/ordner.mjs";
import "./reiter/entfernen.mjs";
import "./reiter/aufraeumen.mjs";
import { ablage, ordnerWaehlen, startSeite } from "./seiten/start.mjs";
import { reiter } from "./seiten/ergebnis.mjs";
import { suchen, sucheEreignis } from "./seiten/suche.mjs";

let groesseUhr = 0;

async function vorgabenLaden() {
  try {
    const v = await rufe("vorgaben");
    if (v && (v.theme === "light" || v.theme === "dark")) document.documentElement.setAttribute("data-theme", v.theme);
    if (v && (v.lang === "de" || v.lang === "en")) spracheSetzen(v.lang);
    if (v && typeof v.admin === "boolean") adminSetzen(v.admin);
    if (v && typeof v.plattform === "string") plattformSetzen(v.plattform, v.trenner);
  } catch (_) {
    // the system's theme, the webview's language, no administrator
  }
  document.documentElement.setAttribute("data-plattform", PLATTFORM);
}

function optionenLaden() {
  const sort = merken.lies("sort", "groesse");
  Z.sort = ["groesse", "name", "dateien", "zeit"].includes(sort) ? sort : "groesse";
  Z.kachelAn = merken.lies("kachel", true) !== false;
  $("opt-schnell").checked = merken.lies("schnell", true) !== false;
  $("opt-unter").checked = merken.lies("unter", true) !== false;
  const dupmin = String(merken.lies("dupmin", "10485760"));
  if (Array.from($("dup-min").options).some((o) => o.value === dupmin)) $("dup-min").value = dupmin;
  const dupregel = String(merken.lies("dupregel", "alt"));
  if (Array.from($("dup-regel").options).some((o) => o.value === dupregel)) $("dup-regel").value = dupregel;
  $("opt-schnell").addEventListener("change", () => merken.schreib("schnell", $("opt-schnell").checked));
  $("opt-unter").addEventListener("change", () => merken.schreib("unter", $("opt-unter").checked));
}

function knoepfeVerdrahten() {
  $("ordner-waehlen").addEventListener("click", ordnerWaehlen);
  $("nur-aufraeumen").addEventListener("click", () => {
    zeigeSeite("nur-auf");
    teil("aufraeumen").kartenZeigen($("nur-auf-raster"));
  });
  $("nur-auf-zurueck").addEventListener("click", () => startSeite());
  $("kanders").addEventListener("click", () => startSeite());
  $("l-abbrechen").addEventListener("click", () => rufe("abbrechen").catch(() => {}));
  $("kneu").addEventListener("click", () => {
    if (Z.ziel) suchen(Z.ziel.ziel, Z.ziel.unterordner, Z.ziel.schnell);
  });
  for (const b of document.querySelectorAll(".reiter[data-reiter]")) b.addEventListener("click", () => reiter(b.dataset.reiter));
}

// Size changes of the result page and the system's light or dark mode reach
// every part that takes them.
function umgebungVerdrahten() {
  if (typeof ResizeObserver === "function") {
    new ResizeObserver(() => {
      clearTimeout(groesseUhr);
      intern.groesseWartet = true;
      groesseUhr = setTimeout(() => {
        intern.groesseWartet = false;
        if (gezeigteSeite() !== "ergebnis") return;
        melden("groesse");
      }, 120);
    }).observe($("ergebnis"));
  }
  if (window.matchMedia) {
    const dunkel = window.matchMedia("(prefers-color-scheme: dark)");
    if (dunkel.addEventListener) dunkel.addEventListener("change", () => melden("thema"));
  }
  document.addEventListener("mousedown", (e) => {
    if (!e.target.closest("#menue")) menueZu();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") menueZu();
  });
  window.addEventListener("blur", () => menueZu());
  document.addEventListener("contextmenu", (e) => {
    if (!e.target.closest("input, textarea, [contenteditable]")) e.preventDefault();
  });
}

async function start() {
  await vorgabenLaden();
  texte();
  spaltenStart();
  optionenLaden();
  knoepfeVerdrahten();
  melden("start");
  umgebungVerdrahten();

  const b = window.__QUARN__;
  if (b && typeof b.hoere === "function") {
    b.hoere("suche", sucheEreignis);
    b.hoere("ablage", ablage);
  }

  // A folder dropped while start-up was still running has started its scan:
  // the start page must not cover it.
  if (intern.auftrag === 0) await startSeite();
  try {
    await Promise.resolve(b && b.fensterZeigen && b.fensterZeigen());
  } catch (_) {
    // the shell shows the window itself after a while
  }
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();
