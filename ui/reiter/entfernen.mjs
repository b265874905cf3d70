// The removal shared by the tabs: the acting selection and the footer, the
// flow from the check through the confirmation to the move and its report,
// the reloads after it, and the context menu of an entry. Registered as the
// part "entfernen"; the tabs call it through the registry, as it imports them.
//
// After a removal the parts that show the tree load again: the largest files
// when they hold rows or are shown, the duplicates when a result is held, and
// the treemap always.
import { alsZahl, groesse, grundText, schutzText, zahl } from "../basis/formate.mjs";
import { $, frage, melde, menueAn, menueZu } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { oeffnen, zeigen } from "../basis/schale.mjs";
import { anmelden, teil } from "../basis/teile.mjs";
import { esc, fehlerText, t } from "../basis/texte.mjs";
import { Z, intern } from "../basis/zustand.mjs";
import { dateienLaden } from "./dateien.mjs";
import { dupLaden } from "./duplikate.mjs";
import { kachelnLaden, kachelUmschalten } from "./kachel.mjs";
import { baumNeu } from "./ordner.mjs";
import { uebersichtLaden } from "../seiten/ergebnis.mjs";

export const HOECHSTENS = 40;

// ---- the acting selection and the footer ----------------------------------------------
// On the tree, a selected entry below another selected one is left out, so
// nothing is counted or sent twice; the file lists act on their whole selection.
export function auswahlIds(reiter, wahl, elternVon) {
  if (reiter === "ordner") {
    const gewaehlt = wahl.ordner;
    const z = [];
    for (const id of gewaehlt) {
      let unter = false;
      for (let e = elternVon.get(id); e !== undefined && e !== null && !unter; e = elternVon.get(e)) unter = gewaehlt.has(e);
      if (!unter) z.push(id);
    }
    return z;
  }
  if (reiter === "dateien" || reiter === "duplikate") return Array.from(wahl[reiter]);
  return [];
}

export function auswahl() {
  return auswahlIds(Z.reiter, Z.wahl, Z.elternVon);
}

// The footer's text and buttons for the acting ids.
export function fussDaten(ids, zeilenNach, reiter) {
  let summe = 0;
  let geschuetzt = ids.length > 0;
  for (const id of ids) {
    const z = zeilenNach.get(id);
    summe += z ? alsZahl(z.groesse) : 0;
    if (!z || !z.schutz) geschuetzt = false;
  }
  let text;
  if (!ids.length) text = t("a.nichts");
  else if (ids.length === 1) {
    const z = zeilenNach.get(ids[0]) || {};
    text = geschuetzt ? (z.name || "") + ": " + schutzText(z) : t("a.auswahl1", { name: z.name || "", groesse: groesse(summe) });
  } else text = t("a.auswahl", { n: zahl(ids.length), groesse: groesse(summe) });
  return { text, wegAus: !ids.length || geschuetzt, leerenZeigen: ids.length > 0 && reiter !== "ordner" };
}

export function aktionZeigen() {
  const f = fussDaten(auswahl(), Z.zeilenNach, Z.reiter);
  $("a-text").textContent = f.text;
  $("a-weg").disabled = f.wegAus;
  $("a-leeren").classList.toggle("versteckt", !f.leerenZeigen);
}

// ---- the dialog and the report ---------------------------------------------------------
function liste(eintraege, klasse) {
  const gezeigt = eintraege.slice(0, HOECHSTENS);
  if (eintraege.length > HOECHSTENS) gezeigt.push("…");
  return '<ul class="dlg-liste' + (klasse ? " " + klasse : "") + '">' + gezeigt.map((e) => "<li>" + e + "</li>").join("") + "</ul>";
}

// The options of the confirmation for the answer of loeschen_pruefen. Every
// name, path and text passes esc; the title is set as text.
export function dialogDaten(p) {
  const ok = (p && p.ok) || [];
  const gesperrt = (p && p.gesperrt) || [];
  const bleibt = gesperrt.length
    ? "<p><b>" + esc(t("dlg.gesperrt")) + "</b></p>" + liste(gesperrt.map((g) => esc(g.name) + " – " + esc(grundText(g.grund, g.max))), "gesperrt")
    : "";
  if (!ok.length) return { titel: t("dlg.titel"), inhalt: "<p>" + esc(t("dlg.nichts")) + "</p>" + bleibt, ja: t("dlg.ok"), nurOk: true };
  const summe = groesse(p.summe);
  let titel;
  let inhalt;
  if (ok.length === 1) {
    titel = t("dlg.titel1", { name: ok[0].name });
    inhalt = "<p>" + esc(t("dlg.text1", { groesse: summe })) + '</p><p class="klein">' + esc(ok[0].ort) + "</p>";
  } else {
    titel = t("dlg.titel");
    inhalt =
      "<p>" + esc(t("dlg.text", { n: zahl(ok.length), groesse: summe })) + "</p>" +
      liste(ok.map((z) => esc(z.name) + ' <small class="klein">' + esc(groesse(z.groesse)) + "</small>"));
  }
  inhalt += '<p class="klein">' + esc(t("dlg.frei")) + "</p>" + bleibt;
  return { titel, inhalt, ja: t("dlg.ja"), nurOk: false };
}

// The toast after the move. The page sends only what the check let go, so
// every entry of `fehler` is a new failure and each one is counted: none is
// hidden because it shares its name with an entry refused in the dialog.
export function meldungText(e, gefragt) {
  let s = "";
  if (e.abgebrochen) s += t("w.abgebrochen");
  const entfernt = alsZahl(e.entfernt);
  if (gefragt.length === 1 && entfernt === 1) s += t("w.fertig1", { name: gefragt[0].name, groesse: groesse(e.groesse) });
  else if (entfernt > 0) s += t("w.fertig", { n: zahl(entfernt), groesse: groesse(e.groesse) });
  const fehler = e.fehler || [];
  if (fehler.length) {
    const gruende = [...new Set(fehler.map((f) => grundText(f.grund)))];
    s += t("w.teil", { n: zahl(fehler.length) }) + " " + gruende.join(" · ");
  }
  return s.trim();
}

// ---- the flow ------------------------------------------------------------------------
let laeuft = false;

// Whether a removal flow is under way (a drop then starts no scan).
export function flussLaeuft() {
  return laeuft;
}

// One flow at a time, for the entries `ids` names.
export async function wegFragen(ids) {
  if (!ids.length || laeuft) return;
  laeuft = true;
  try {
    await fluss(ids);
  } finally {
    laeuft = false;
  }
}

// The footer's button and the Delete key: the acting selection.
export function auswahlWegFragen() {
  return wegFragen(auswahl());
}

// Ids name nodes of the tree they came from: once another tree is installed
// (a newer result shown, or a scan this page did not start finished behind
// it), they would name other entries, so nothing of a flow is sent.
function veraltet(ergebnis) {
  return ergebnis !== intern.ergebnis || intern.baum !== intern.gezeigt;
}

async function fluss(ids) {
  const duplikate = Z.reiter === "duplikate";
  const ergebnis = intern.ergebnis;
  if (veraltet(ergebnis)) {
    melde(t("w.veraltet"));
    return;
  }
  let p;
  try {
    p = await rufe("loeschen_pruefen", { ids });
  } catch (e) {
    melde(fehlerText(e));
    return;
  }
  if (veraltet(ergebnis)) return;
  const d = dialogDaten(p);
  const ja = await frage(d);
  if (!ja || d.nurOk) return;
  if (veraltet(ergebnis)) {
    melde(t("w.veraltet"));
    return;
  }
  let e;
  try {
    e = await rufe("loeschen", { ids: p.ok.map((z) => z.id), duplikate });
  } catch (x) {
    melde(fehlerText(x));
    return;
  }
  melde(meldungText(e, p.ok), 9000);
  await nachLoeschen();
}

// Everything that shows the tree again, one step after the other.
export async function nachLoeschen() {
  Z.wahl = { ordner: new Set(), dateien: new Set(), duplikate: new Set() };
  try {
    await uebersichtLaden();
  } catch (_) {
    return;
  }
  await baumNeu();
  if (Z.dateien.length || Z.reiter === "dateien") await dateienLaden();
  if (Z.dup) await dupLaden();
  await kachelnLaden();
  aktionZeigen();
}

// ---- the context menu ---------------------------------------------------------------
// The items for one entry's row; `tun` gives each item's action by its key.
export function menueEintraege(zeile, liste, tun) {
  const e = [{ schluessel: "m.zeigen", text: t("m.zeigen"), tun: tun("m.zeigen") }];
  if (zeile.ordner || zeile.art !== "programm") e.push({ schluessel: "m.oeffnen", text: t("m.oeffnen"), tun: tun("m.oeffnen") });
  e.push({ schluessel: "m.pfad", text: t("m.pfad"), tun: tun("m.pfad") });
  if (zeile.ordner && liste === "ordner") e.push({ schluessel: "m.kachel", text: t("m.kachel"), tun: tun("m.kachel") });
  e.push({ trenner: true });
  e.push({
    schluessel: "m.weg",
    text: t("m.weg"),
    tun: tun("m.weg"),
    gefahr: true,
    aus: !!zeile.schutz,
    titel: zeile.schutz ? schutzText(zeile) : "",
  });
  return e;
}

// Where a menu opened by key stands: 40 pixels right of and below the
// focused element's top-left corner (menueAn keeps it inside the window).
export function tastenPlatz(rechteck) {
  return { x: rechteck.left + 40, y: rechteck.top + 40 };
}

// Writes the path within the click, so that WebKit still counts the user's
// gesture: the path asked for when the menu opened is used when it is there,
// else the clipboard gets the pending answer. A refused clipboard shows the
// path itself; a refused `pfad` shows nothing.
export function pfadKopieren(zusage, bekannt, ablage) {
  const kopiert = () => melde(t("m.kopiert"), 2500);
  const zeigen = () => zusage.then((p) => melde(p), () => {});
  if (!ablage) return zeigen();
  if (bekannt.text !== null && typeof ablage.writeText === "function")
    return ablage.writeText(bekannt.text).then(kopiert, zeigen);
  if (typeof ablage.write === "function" && typeof ClipboardItem === "function") {
    const blob = zusage.then((p) => new Blob([p], { type: "text/plain" }));
    return ablage.write([new ClipboardItem({ "text/plain": blob })]).then(kopiert, zeigen);
  }
  return zusage.then((p) => (typeof ablage.writeText === "function" ? ablage.writeText(p).then(kopiert, () => melde(p)) : melde(p)), () => {});
}

// The treemap with the entry as its root: shown when hidden, else loaded.
function kachelZeigen(id) {
  Z.kachelWurzel = id;
  if (!Z.kachelAn) kachelUmschalten(true);
  else kachelnLaden();
}

// `wert`: a row index of the tree for "ordner", else a node id.
export function menueZeigen(ereignis, liste, wert) {
  const zeile = liste === "ordner" ? Z.sicht[wert] && Z.sicht[wert].zeile : Z.zeilenNach.get(wert);
  if (!zeile) return;
  const id = zeile.id;
  const bekannt = { text: null };
  const zusage = rufe("pfad", { id });
  zusage.then((p) => (bekannt.text = p), () => {});
  const aktionen = {
    "m.zeigen": () => zeigen(zeile),
    "m.oeffnen": () => oeffnen(zeile),
    "m.pfad": () => pfadKopieren(zusage, bekannt, typeof navigator !== "undefined" ? navigator.clipboard : null),
    "m.kachel": () => kachelZeigen(id),
    "m.weg": () => wegFragen([id]),
  };
  const eintraege = menueEintraege(zeile, liste, (k) => aktionen[k]);
  let platz;
  if (ereignis) platz = { x: ereignis.clientX, y: ereignis.clientY };
  else platz = tastenPlatz((document.activeElement && document.activeElement !== document.body ? document.activeElement : $("baum")).getBoundingClientRect());
  menueAn(platz.x, platz.y, eintraege);
}

// Arrows, Home and End move between the menu's items; Tab closes it.
function menueTaste(e) {
  const knoepfe = Array.from($("menue").querySelectorAll("button:not(:disabled)"));
  if (!knoepfe.length) return;
  const i = knoepfe.indexOf(document.activeElement);
  let j = null;
  if (e.key === "ArrowDown") j = (i + 1) % knoepfe.length;
  else if (e.key === "ArrowUp") j = (i - 1 + knoepfe.length) % knoepfe.length;
  else if (e.key === "Home") j = 0;
  else if (e.key === "End") j = knoepfe.length - 1;
  else if (e.key === "Tab") {
    e.preventDefault();
    menueZu();
    return;
  }
  if (j === null) return;
  e.preventDefault();
  knoepfe[j].focus();
}

anmelden("entfernen", {
  start() {
    $("a-weg").addEventListener("click", () => auswahlWegFragen());
    $("a-leeren").addEventListener("click", () => {
      if (Z.reiter === "ordner" || !Z.wahl[Z.reiter]) return;
      Z.wahl[Z.reiter] = new Set();
      teil(Z.reiter).zeigen();
      aktionZeigen();
    });
    $("menue").addEventListener("keydown", menueTaste);
  },
  // The selection or the shown tab changed.
  auswahl: aktionZeigen,
  wegFragen,
  auswahlWegFragen,
  menueZeigen,
  flussLaeuft,
});
