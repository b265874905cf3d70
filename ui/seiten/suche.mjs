// The running-scan page: starting a scan and following its events until it
// ends with a result, a cancel or a failure. Registered as the part
// "suche", through which the start page starts a scan.
import { alsZahl, groesse, zahl } from "../basis/formate.mjs";
import { $, gezeigteSeite, melde, zeigeSeite } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { anmelden } from "../basis/teile.mjs";
import { fehlerText, t } from "../basis/texte.mjs";
import { Z, intern } from "../basis/zustand.mjs";
import { ergebnisZeigen } from "./ergebnis.mjs";
import { startSeite } from "./start.mjs";

export function fortschrittAnzeige(e) {
  const phase = String(e.phase || "");
  const a = {
    phase: t("l." + phase),
    zahl: "",
    zahlText: "l.dateien",
    groesseZeigen: false,
    groesse: "",
    fuell: null, // null: the bar moves without a fill level
    aktuell: phase === "normal" ? String(e.aktuell || "") : "",
  };
  const gesamt = alsZahl(e.gesamt);
  if ((phase === "schnell" || phase === "uac") && gesamt > 0) {
    const anteil = Math.min(100, (alsZahl(e.gelesen) / gesamt) * 100);
    a.zahl = Math.floor(anteil) + " %";
    a.zahlText = "l.prozent";
    a.fuell = anteil;
  } else {
    a.zahl = zahl(e.dateien);
    a.groesse = groesse(e.bytes);
    a.groesseZeigen = phase === "normal";
  }
  return a;
}
export function laeuftZeigen(ziel) {
  zeigeSeite("laeuft");
  $("l-titel").textContent = t("l.titel", { ziel });
  $("l-dateien").textContent = "0";
  $("l-dateien-text").textContent = t("l.dateien");
  $("l-groesse").textContent = groesse(0);
  $("l-groesse-feld").classList.remove("versteckt");
  $("l-phase").textContent = t("l.start");
  $("l-aktuell-text").textContent = "";
  $("l-balken").classList.add("unbestimmt");
  $("l-fuell").style.width = "";
}

export function suchen(ziel, unterordner, schnell) {
  Z.ziel = { ziel, unterordner: !!unterordner, schnell: !!schnell };
  laeuftZeigen(ziel);
  const auftrag = ++intern.auftrag;
  intern.wartet = true;
  intern.frueh = [];
  return rufe("suchen", { ziel, unterordner: !!unterordner, schnell: !!schnell }).then(
    (nr) => {
      if (auftrag !== intern.auftrag) return;
      Z.lauf = nr;
      intern.wartet = false;
      // Events of this scan that came before its number.
      const frueh = intern.frueh;
      intern.frueh = [];
      for (const e of frueh) if (e.nr === nr) sucheEreignis(e);
    },
    (e) => {
      if (auftrag !== intern.auftrag) return;
      intern.wartet = false;
      intern.frueh = [];
      melde(fehlerText(e, { kein_ordner: "ziehen.nur_ordner" }));
      startSeite();
    }
  );
}

export function sucheEreignis(e) {
  if (!e || typeof e !== "object") return;
  // Any scan's end installed its tree, also one this page did not start:
  // ids of the tree shown name other entries from then on.
  if (e.art === "fertig" && typeof e.nr === "number" && e.nr > intern.baum) intern.baum = e.nr;
  // Scan numbers only grow: while the answer of `suchen` is outstanding, an
  // event with a newer number can only belong to the scan just requested.
  if (intern.wartet && typeof e.nr === "number" && e.nr > Z.lauf) {
    intern.frueh.push(e);
    return;
  }
  if (e.nr !== Z.lauf || gezeigteSeite() !== "laeuft") return;
  if (e.art === "fortschritt") {
    const a = fortschrittAnzeige(e);
    $("l-phase").textContent = a.phase;
    $("l-dateien").textContent = a.zahl;
    $("l-dateien-text").textContent = t(a.zahlText);
    $("l-groesse").textContent = a.groesse;
    $("l-groesse-feld").classList.toggle("versteckt", !a.groesseZeigen);
    $("l-balken").classList.toggle("unbestimmt", a.fuell === null);
    $("l-fuell").style.width = a.fuell === null ? "" : a.fuell + "%";
    $("l-aktuell-text").textContent = a.aktuell;
  } else if (e.art === "fertig") {
    intern.messung = { fertig: performance.now() };
    intern.gezeigt = e.nr;
    ergebnisZeigen();
  } else if (e.art === "abgebrochen") {
    startSeite();
  } else if (e.art === "fehler") {
    melde(fehlerText(e.grund || ""));
    startSeite();
  }
}

anmelden("suche", { suchen });
