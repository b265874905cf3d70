// The tab duplikate: the start view with the minimum size, the progress of
// a running search (the event `duplikate`), and the groups of identical
// files, where the user selects the copies to remove; a keep rule selects
// all but one copy of every group, and the last copy of a group is never
// selected.
import { alsZahl, groesse, zahl } from "../basis/formate.mjs";
import { dateiZeile, fokusZiel, listenKlick, sichtbereich } from "../basis/listen.mjs";
import { merken } from "../basis/merken.mjs";
import { $, gezeigteSeite, melde } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { kopfAusrichten, kuerzen, zeichnerSetzen } from "../basis/spalten.mjs";
import { anmelden, melden } from "../basis/teile.mjs";
import { esc, fehlerText, t } from "../basis/texte.mjs";
import { Z, ZH, intern } from "../basis/zustand.mjs";

// ---- what the views show, from the back end's answers --------------------

// The status line and the bar's fill of a "fortschritt" event.
export function dupStand(e) {
  const erledigt = alsZahl(e.erledigt);
  const gesamt = alsZahl(e.gesamt);
  return {
    text: t(alsZahl(e.stufe) >= 2 ? "d.stufe2" : "d.stufe1", { a: zahl(erledigt), b: zahl(gesamt) }),
    prozent: gesamt > 0 ? Math.min(100, (erledigt / gesamt) * 100) : 0,
  };
}

// The summary line of a result.
export function dupSumme(dup) {
  const gruppen = (dup && dup.gruppen) || [];
  let s = t("d.summe", { n: zahl(gruppen.length), groesse: groesse(dup.verschwendet) });
  if (alsZahl(dup.nicht_lesbar) > 0) s += " · " + t("d.hinweis_lesbar", { n: zahl(dup.nicht_lesbar) });
  return s;
}

// The rows of the list: a header per group, then its members, in the order
// received.
export function dupSichtBauen(dup) {
  const sicht = [];
  ((dup && dup.gruppen) || []).forEach((gruppe, g) => {
    sicht.push({ gruppe, g });
    for (const zeile of gruppe.zeilen || []) sicht.push({ zeile, g });
  });
  return sicht;
}

// "bleibt" for the only member left unselected once another one is chosen.
export function bleibt(gruppe, wahl, id) {
  const zeilen = gruppe.zeilen || [];
  if (zeilen.length < 2 || wahl.has(id)) return false;
  const offen = zeilen.filter((z) => !wahl.has(z.id));
  return offen.length === 1 && zeilen.length - offen.length >= 1;
}

// Toggles a member in the selection unless that would select the last copy
// of its group that is neither selected nor protected: "ab", "an" or "eine".
export function dupWechsel(gruppe, wahl, id) {
  if (wahl.has(id)) {
    wahl.delete(id);
    return "ab";
  }
  const andere = (gruppe.zeilen || []).some((z) => z.id !== id && !wahl.has(z.id) && !z.schutz);
  if (!andere) return "eine";
  wahl.add(id);
  return "an";
}

// The length of a member's whole path: the separator counts as the one
// character it is on either platform.
function pfadLaenge(z) {
  return ((z.ort || "") + "\\" + z.name).length;
}

const REGELN = {
  neu: (a, b) => alsZahl(b.zeit) - alsZahl(a.zeit),
  kurz: (a, b) => pfadLaenge(a) - pfadLaenge(b) || alsZahl(a.zeit) - alsZahl(b.zeit),
  alt: (a, b) => alsZahl(a.zeit) - alsZahl(b.zeit),
};

// The selection a keep rule makes: in every group, all but the member the
// rule keeps, protected members left out. The sort is stable, so ties keep
// the order received (oldest first, then the shorter path).
export function dupVorschlagIds(dup, regel) {
  const ordnung = REGELN[regel] || REGELN.alt;
  const ids = new Set();
  for (const gruppe of (dup && dup.gruppen) || []) {
    const folge = (gruppe.zeilen || []).slice().sort(ordnung);
    for (const z of folge.slice(1)) if (!z.schutz) ids.add(z.id);
  }
  return ids;
}

export function gruppenKopf(gruppe, oben, i) {
  const erster = (gruppe.zeilen && gruppe.zeilen[0]) || { name: "" };
  return (
    '<div class="zeile gruppenkopf" data-i="' + i + '" style="top:' + oben + 'px"><div class="zelle" style="grid-column:1/-1">' +
    "<b>" + esc(t("d.kopf", { n: String((gruppe.zeilen || []).length), groesse: groesse(gruppe.groesse) })) + "</b> " +
    '<span class="klein">' + esc(erster.name) + "</span></div></div>"
  );
}

// ---- the views -----------------------------------------------------------

function ansicht(welche) {
  $("dup-start").classList.toggle("versteckt", welche !== "start");
  $("dup-lauf").classList.toggle("versteckt", welche !== "lauf");
  $("dup-ergebnis").classList.toggle("versteckt", welche !== "ergebnis");
}

export function dupZuruecksetzen() {
  ansicht("start");
}

function standZeigen(e) {
  const s = dupStand(e);
  $("dup-status").textContent = s.text;
  $("dup-fuell").style.width = s.prozent + "%";
}

export function dupStarten() {
  ansicht("lauf");
  standZeigen({ stufe: 0, erledigt: 0, gesamt: 0 });
  const min = $("dup-min").value;
  merken.schreib("dupmin", min);
  return rufe("duplikate_starten", { min: Number(min) }).catch((e) => {
    melde(fehlerText(e));
    dupZuruecksetzen();
  });
}

// The event carries no search number: it is applied whatever tab is shown. A
// failed search says why; a cancelled one was the user's own doing.
export function dupEreignis(e) {
  const art = e && e.art;
  if (art === "fortschritt") standZeigen(e);
  else if (art === "fertig") dupLaden();
  else {
    if (art === "fehler") melde(fehlerText(e.grund || ""));
    dupZuruecksetzen();
  }
}

// Fetches the stored result. The result view is shown unless the start view
// was chosen meanwhile ("d.neu-suchen"): a fetch after a removal then only
// renews what is held.
export function dupLaden() {
  const stand = intern.ergebnis;
  const startGezeigt = !$("dup-start").classList.contains("versteckt");
  return rufe("duplikate").then(
    (dup) => {
      if (stand !== intern.ergebnis) return;
      Z.dup = dup;
      if (!dup) {
        dupZuruecksetzen();
        return;
      }
      dupUebernehmen(dup);
      if (!startGezeigt) ansicht("ergebnis");
      dupZeichnen();
      melden("auswahl", "duplikate");
    },
    (e) => {
      if (stand !== intern.ergebnis) return;
      melde(fehlerText(e));
      dupZuruecksetzen();
    }
  );
}

function dupUebernehmen(dup) {
  const mitglieder = new Set();
  for (const g of dup.gruppen || [])
    for (const z of g.zeilen || []) {
      Z.zeilenNach.set(z.id, z);
      mitglieder.add(z.id);
    }
  Z.wahl.duplikate = new Set(Array.from(Z.wahl.duplikate).filter((id) => mitglieder.has(id)));
  $("dup-summe").textContent = dupSumme(dup);
  $("dup-zaehler").textContent = (dup.gruppen || []).length ? groesse(dup.verschwendet) : "";
  Z.dupSicht = dupSichtBauen(dup);
  // The focus stays on a member row, also when the rows changed beneath it.
  const f = Math.max(0, Math.min(Z.fokus.duplikate, Z.dupSicht.length - 1));
  const mitglied = (i) => !!(Z.dupSicht[i] && Z.dupSicht[i].zeile);
  Z.fokus.duplikate = mitglied(f) ? f : fokusZiel("ArrowDown", f, Z.dupSicht.length, mitglied, 1);
  $("dup-liste-innen").style.height = Z.dupSicht.length * ZH + "px";
  $("dup-keine").classList.toggle("versteckt", Z.dupSicht.length > 0);
}

export function dupZeichnen() {
  if (Z.reiter !== "duplikate" || gezeigteSeite() !== "ergebnis" || !Z.dup) return;
  const liste = $("dup-liste");
  const { von, bis } = sichtbereich(liste.scrollTop, liste.clientHeight, Z.dupSicht.length);
  let h = "";
  for (let i = von; i < bis; i++) {
    const s = Z.dupSicht[i];
    const gruppe = Z.dup.gruppen[s.g];
    if (!s.zeile) {
      h += gruppenKopf(gruppe, i * ZH, i);
      continue;
    }
    const marke = bleibt(gruppe, Z.wahl.duplikate, s.zeile.id) ? t("d.bleibt") : "";
    h += dateiZeile(s.zeile, i * ZH, Z.wahl.duplikate.has(s.zeile.id), marke, i, i === Z.fokus.duplikate);
  }
  const innen = $("dup-liste-innen");
  innen.innerHTML = h;
  kuerzen(innen);
  kopfAusrichten("duplikate");
}

// A click on a member: true when the selection changed.
export function dupUmschalten(id) {
  const s = Z.dupSicht.find((x) => x.zeile && x.zeile.id === id);
  if (!s) return false;
  const r = dupWechsel(Z.dup.gruppen[s.g], Z.wahl.duplikate, id);
  if (r === "eine") melde(t("d.eine"), 3500);
  return r !== "eine";
}

export function dupVorschlag() {
  const regel = $("dup-regel").value;
  merken.schreib("dupregel", regel);
  Z.wahl.duplikate = dupVorschlagIds(Z.dup, regel);
  dupZeichnen();
  melden("auswahl", "duplikate");
}

function verdrahten() {
  $("dup-los").addEventListener("click", dupStarten);
  $("dup-abbrechen").addEventListener("click", () => rufe("duplikate_abbrechen").catch(() => {}));
  $("dup-vorschlag").addEventListener("click", () => {
    if (Z.dup) dupVorschlag();
  });
  $("dup-regel").addEventListener("change", () => merken.schreib("dupregel", $("dup-regel").value));
  $("dup-neu").addEventListener("click", () => {
    Z.wahl.duplikate = new Set();
    dupZuruecksetzen();
    melden("auswahl", "duplikate");
  });
  listenKlick($("dup-liste"), "duplikate", {
    zeileBei: (i) => (Z.dupSicht[i] && Z.dupSicht[i].zeile) || null,
    anzahl: () => Z.dupSicht.length,
    klicken: (z) => dupUmschalten(z.id),
    zeichnen: dupZeichnen,
  });
  const b = window.__QUARN__;
  if (b && typeof b.hoere === "function") b.hoere("duplikate", dupEreignis);
}

anmelden("duplikate", {
  start() {
    verdrahten();
    zeichnerSetzen("duplikate", dupZeichnen);
  },
  zuruecksetzen() {
    dupZuruecksetzen();
    $("dup-liste-innen").innerHTML = "";
    $("dup-liste").scrollTop = 0;
  },
  zeigen: dupZeichnen,
  groesse: dupZeichnen,
});
