// The start page: the drive cards, the folder picker and a dropped folder.
// It is the page the others return to, so they import it and it imports
// none of them: a scan starts through the part "suche" (seiten/suche.mjs).
import { alsZahl, groesse } from "../basis/formate.mjs";
import { $, gezeigteSeite, melde, zeigeSeite } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { angemeldet, teil } from "../basis/teile.mjs";
import { SYMBOL } from "../basis/symbole.mjs";
import { ADMIN, PLATTFORM, esc, fehlerText, t } from "../basis/texte.mjs";
import { intern } from "../basis/zustand.mjs";

export function laufwerkKarte(lw, schnellAn) {
  const gesamt = alsZahl(lw.gesamt);
  const frei = alsZahl(lw.frei);
  const belegt = Math.max(0, gesamt - frei);
  const anteil = gesamt > 0 ? (belegt / gesamt) * 100 : 0;
  const artText = t("lw." + lw.art);
  const kennung = lw.buchstabe ? lw.buchstabe + ":" : lw.pfad;
  const dateisystem = String(lw.dateisystem || "");
  return {
    // The four squares stand for Windows; Linux's system mount is a plain drive.
    symbol: lw.system && PLATTFORM === "windows" ? "windows" : lw.art === "netz" ? "netz" : lw.art === "wechsel" ? "usb" : "laufwerk",
    name: (lw.name ? lw.name : artText) + " (" + kennung + ")",
    art: [lw.system ? t("lw.system") : artText, dateisystem].filter((x) => x).join(" · "),
    fuell: Math.min(100, anteil).toFixed(1) + "%",
    voll: anteil > 90,
    frei: t("lw.frei", { frei: groesse(frei), gesamt: groesse(gesamt) }),
    schnell: !!schnellAn && dateisystem.toUpperCase() === "NTFS" && lw.art === "fest",
  };
}
export function startSeite() {
  zeigeSeite("start");
  $("kziel").textContent = "";
  const ziel = $("laufwerke");
  ziel.innerHTML = "";
  $("schnell-hinweis").textContent = t(ADMIN ? "start.schnell.admin" : "start.schnell.uac") + " " + t("start.ziehen");
  return rufe("laufwerke")
    .catch(() => [])
    .then((liste) => {
      if (!Array.isArray(liste)) liste = [];
      intern.laufwerkPfade = new Set(liste.map((l) => l.pfad));
      ziel.innerHTML = liste
        .map((lw, i) => {
          const k = laufwerkKarte(lw, false);
          return (
            '<div class="laufwerk" role="button" tabindex="0" data-i="' + i + '" title="' + esc(lw.pfad) + '">' +
            '<span class="symbol">' + SYMBOL[k.symbol] + "</span>" +
            '<div class="lw-name">' + esc(k.name) + "</div>" +
            '<div class="lw-art">' + esc(k.art) + "</div>" +
            '<div class="lw-balken' + (k.voll ? " voll" : "") + '"><i style="width:' + k.fuell + '"></i></div>' +
            '<div class="lw-frei">' + esc(k.frei) + "</div></div>"
          );
        })
        .join("");
      const waehlen = (el) => {
        const lw = liste[Number(el.dataset.i)];
        if (!lw) return;
        const k = laufwerkKarte(lw, $("opt-schnell").checked);
        teil("suche").suchen(lw.pfad, true, k.schnell);
      };
      ziel.onclick = (e) => {
        const el = e.target.closest(".laufwerk");
        if (el) waehlen(el);
      };
      ziel.onkeydown = (e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        const el = e.target.closest(".laufwerk");
        if (!el) return;
        e.preventDefault();
        waehlen(el);
      };
    });
}

export function ordnerWaehlen() {
  const b = window.__QUARN__;
  let p;
  try {
    p = Promise.resolve(b.ordnerWaehlen());
  } catch (e) {
    p = Promise.reject(e);
  }
  p.then(
    (pfad) => {
      if (pfad) teil("suche").suchen(String(pfad), $("opt-unter").checked, false);
    },
    (e) => melde(fehlerText(e))
  );
}

export function ablage(p) {
  const seite = gezeigteSeite();
  if (seite !== "start" && seite !== "ergebnis") return;
  // Not behind an open dialog or a running removal: a new result would make
  // the ids the removal holds name other entries.
  if (!$("schleier").classList.contains("versteckt")) return;
  if (angemeldet("entfernen") && teil("entfernen").flussLaeuft()) return;
  const pfad = p && Array.isArray(p.paths) ? p.paths[0] : null;
  if (typeof pfad !== "string" || !pfad) return;
  teil("suche").suchen(pfad, $("opt-unter").checked, false);
}
