// The tab dateien: the largest files of the result, with a chip per file
// kind and the filters for old files and for protected ones, as a virtual
// list of file rows.
import { groesse } from "../basis/formate.mjs";
import { dateiZeile, listenKlick, sichtbereich } from "../basis/listen.mjs";
import { $, gezeigteSeite } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { kopfAusrichten, kuerzen, zeichnerSetzen } from "../basis/spalten.mjs";
import { ART_NAMEN } from "../basis/symbole.mjs";
import { anmelden, melden } from "../basis/teile.mjs";
import { esc, hat, t } from "../basis/texte.mjs";
import { Z, ZH, intern } from "../basis/zustand.mjs";

// The chips of an answer of `groesste`: "all" first, then every kind the
// answer has a sum for, in the kinds' order; `art` is the current filter,
// whose chip stays while it filters even when nothing of it is left (the age
// filter or a removal took it), so that the row still shows what filters.
export function chipsDaten(a, art) {
  const chips = [{ art: "", text: t("art.alle"), groesse: groesse(a && a.alle ? a.alle.groesse : 0), gedrueckt: !art }];
  const summen = (a && a.summen) || {};
  for (const n of ART_NAMEN) {
    if (!hat(summen, n) && art !== n) continue;
    chips.push({ art: n, text: t("art." + n), groesse: groesse(hat(summen, n) ? summen[n].groesse : 0), gedrueckt: art === n });
  }
  return chips;
}

export function chipsHtml(chips) {
  return chips
    .map(
      (c) =>
        '<button type="button" class="chip" data-art="' + esc(c.art) + '" aria-pressed="' + c.gedrueckt + '">' +
        (c.art ? '<i class="punkt" style="background:var(--a-' + esc(c.art) + ')"></i>' : "") +
        esc(c.text) + ' <span class="chip-groesse">' + esc(c.groesse) + "</span></button>"
    )
    .join("");
}

// The selected ids that are still rows of the list.
export function wahlBehalten(wahl, ids) {
  const da = new Set(ids);
  return new Set(Array.from(wahl).filter((id) => da.has(id)));
}

export function dateienLaden() {
  const stand = intern.ergebnis;
  const art = Z.dateiArt || null;
  return rufe("groesste", { art, alt: $("f-alt").checked, alle: $("f-alle").checked }).then(
    (a) => {
      // An answer about an older result, or one a newer filter overtook.
      if (stand !== intern.ergebnis || art !== (Z.dateiArt || null)) return;
      Z.dateien = a.zeilen || [];
      for (const z of Z.dateien) Z.zeilenNach.set(z.id, z);
      Z.wahl.dateien = wahlBehalten(Z.wahl.dateien, Z.dateien.map((z) => z.id));
      Z.fokus.dateien = Math.max(0, Math.min(Z.fokus.dateien, Z.dateien.length - 1));
      $("art-chips").innerHTML = chipsHtml(chipsDaten(a, Z.dateiArt));
      $("dateiliste-innen").style.height = Z.dateien.length * ZH + "px";
      $("dateien-leer").classList.toggle("versteckt", Z.dateien.length > 0);
      dateienZeichnen();
      melden("auswahl", "dateien");
    },
    () => {}
  );
}

export function dateienZeichnen() {
  if (Z.reiter !== "dateien" || gezeigteSeite() !== "ergebnis") return;
  const liste = $("dateiliste");
  const { von, bis } = sichtbereich(liste.scrollTop, liste.clientHeight, Z.dateien.length);
  let h = "";
  for (let i = von; i < bis; i++) {
    const z = Z.dateien[i];
    h += dateiZeile(z, i * ZH, Z.wahl.dateien.has(z.id), "", i, i === Z.fokus.dateien);
  }
  const innen = $("dateiliste-innen");
  innen.innerHTML = h;
  kuerzen(innen);
  kopfAusrichten("dateien");
}

function umschalten(z) {
  if (Z.wahl.dateien.has(z.id)) Z.wahl.dateien.delete(z.id);
  else Z.wahl.dateien.add(z.id);
  return true;
}

function verdrahten() {
  $("art-chips").addEventListener("click", (e) => {
    const chip = e.target.closest(".chip");
    if (!chip) return;
    Z.dateiArt = chip.dataset.art || "";
    $("dateiliste").scrollTop = 0;
    Z.fokus.dateien = 0;
    dateienLaden();
  });
  for (const id of ["f-alt", "f-alle"]) $(id).addEventListener("change", () => dateienLaden());
  listenKlick($("dateiliste"), "dateien", {
    zeileBei: (i) => Z.dateien[i] || null,
    anzahl: () => Z.dateien.length,
    klicken: umschalten,
    zeichnen: dateienZeichnen,
  });
}

anmelden("dateien", {
  start() {
    verdrahten();
    zeichnerSetzen("dateien", dateienZeichnen);
  },
  zuruecksetzen() {
    $("art-chips").innerHTML = "";
    $("dateiliste-innen").innerHTML = "";
    $("dateiliste").scrollTop = 0;
  },
  zeigen() {
    if (!Z.dateien.length) dateienLaden();
    else dateienZeichnen();
  },
  groesse: dateienZeichnen,
});
