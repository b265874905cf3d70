// The clean-up cards: the places where space is commonly won back (the
// recycle bin, the temporary files, Downloads, and on Windows the old
// installation, hibernation, the page file and Windows' own pages), built
// into a grid on the tab aufraeumen and on the page nur-auf, with the
// actions of their buttons. `kartenDaten` is pure; the rest touches the
// document only when called.
import { alsZahl, groesse, zahl } from "../basis/formate.mjs";
import { $, frage, melde } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { ordnerOeffnen, papierkorbLeeren as leeren } from "../basis/schale.mjs";
import { anmelden } from "../basis/teile.mjs";
import { PLATTFORM, esc, fehlerText, t } from "../basis/texte.mjs";
import { Z } from "../basis/zustand.mjs";
import { suchen } from "../seiten/suche.mjs";

// One builder per card, in the cards' order: each takes the answer (an
// object, never null) and whether the cards about Windows' own things count,
// and gives its card or null. A card:
// {art, titel, wert, text, knoepfe: [{aktion, text, haupt}], windows}.
function papierkorbKarte(a) {
  const pk = a.papierkorb || {};
  const anzahl = alsZahl(pk.anzahl);
  return {
    art: "pk",
    titel: t("auf.pk"),
    wert: anzahl > 0 ? groesse(pk.groesse) : "",
    text: anzahl > 0 ? t("auf.pk.text", { n: zahl(anzahl) }) : t("auf.pk.leer"),
    knoepfe: anzahl > 0 ? [{ aktion: "pk", text: t("auf.pk.los"), haupt: true }] : [],
  };
}

function tempKarte(a) {
  const temp = a.temp || {};
  const knoepfe = [];
  if (alsZahl(temp.anzahl) > 0) knoepfe.push({ aktion: "temp", text: t("auf.temp.los"), haupt: true });
  knoepfe.push({ aktion: "temp-oeffnen", text: t("auf.temp.ansehen") });
  return { art: "temp", titel: t("auf.temp"), wert: groesse(temp.gesamt), text: t("auf.temp.text", { alt: groesse(temp.alt) }), knoepfe };
}

function downloadsKarte(a) {
  const dl = a.downloads || {};
  if (dl.pfad === null || dl.pfad === undefined) return null;
  return {
    art: "dl",
    titel: t("auf.dl"),
    wert: groesse(dl.groesse),
    text: t("auf.dl.text", { n: zahl(dl.dateien) }),
    knoepfe: [
      { aktion: "dl", text: t("auf.dl.los"), haupt: true },
      { aktion: "dl-oeffnen", text: t("auf.dl.oeffnen") },
    ],
  };
}

function altKarte(a, windows) {
  if (!windows || a.windows_old !== true) return null;
  const knoepfe = [{ aktion: "empfehlungen", text: t("auf.win.empfehlungen") }];
  return { art: "alt", titel: t("auf.alt"), wert: "", text: t("auf.alt.text"), knoepfe, windows: true };
}

function ruheKarte(a, windows) {
  if (!windows || alsZahl(a.ruhezustand) <= 0) return null;
  const knoepfe = [{ aktion: "energie", text: t("auf.ruhe.los") }];
  return { art: "ruhe", titel: t("auf.ruhe"), wert: groesse(a.ruhezustand), text: t("auf.ruhe.text"), knoepfe, windows: true };
}

// The swap or page file is there on both platforms; on Windows it is one of
// Windows' own places.
function auslagerungKarte(a, windows) {
  if (alsZahl(a.auslagerung) <= 0) return null;
  return { art: "ausl", titel: t("auf.ausl"), wert: groesse(a.auslagerung), text: t("auf.ausl.text"), knoepfe: [], windows };
}

function windowsKarte(a, windows) {
  if (!windows) return null;
  return {
    art: "win",
    titel: t("auf.win"),
    wert: "",
    text: t("auf.win.text"),
    knoepfe: [
      { aktion: "speicher", text: t("auf.win.speicher") },
      { aktion: "empfehlungen", text: t("auf.win.empfehlungen") },
      { aktion: "apps", text: t("auf.win.apps") },
    ],
    windows: true,
  };
}

const KARTEN = [papierkorbKarte, tempKarte, downloadsKarte, altKarte, ruheKarte, auslagerungKarte, windowsKarte];

// The cards of one `aufraeumorte` answer, in their order. On Linux the cards
// about Windows' own things have no meaning and stay out.
export function kartenDaten(a, plattform) {
  const windows = plattform !== "linux";
  const antwort = a || {};
  return KARTEN.map((karte) => karte(antwort, windows)).filter((k) => k !== null);
}

export function kartenHtml(karten) {
  return karten
    .map(
      (k) =>
        '<div class="karte' + (k.windows ? " win" : "") + '" data-art="' + esc(k.art) + '">' +
        '<div class="karte-kopf"><h3>' + esc(k.titel) + "</h3>" +
        (k.wert ? '<span class="karte-wert">' + esc(k.wert) + "</span>" : "") + "</div>" +
        "<p>" + esc(k.text) + "</p>" +
        (k.knoepfe.length
          ? '<div class="karte-knoepfe">' +
            k.knoepfe
              .map((b) => '<button type="button"' + (b.haupt ? ' class="haupt"' : "") + ' data-aktion="' + esc(b.aktion) + '">' + esc(b.text) + "</button>")
              .join("") +
            "</div>"
          : "") +
        "</div>"
    )
    .join("");
}

// The text of a finished temp clean-up.
export function tempFertigText(e) {
  const uebrig = alsZahl(e && e.uebrig);
  return t("auf.temp.fertig", { groesse: groesse(e && e.groesse) }) + (uebrig > 0 ? t("auf.temp.rest", { n: zahl(uebrig) }) : "");
}

// Per grid: the number of its newest request, so that an older measurement
// arriving late never replaces a newer one.
const anfragen = new WeakMap();

export function aufraeumenZeigen(raster) {
  const nr = (anfragen.get(raster) || 0) + 1;
  anfragen.set(raster, nr);
  raster.innerHTML = '<p class="leer">' + esc(t("auf.laden")) + "</p>";
  raster.onclick = null;
  return rufe("aufraeumorte").then(
    (a) => {
      if (anfragen.get(raster) !== nr) return;
      raster.innerHTML = kartenHtml(kartenDaten(a, PLATTFORM));
      raster.onclick = (ereignis) => {
        const knopf = ereignis.target.closest("button[data-aktion]");
        if (knopf && !knopf.disabled) aktion(raster, knopf.dataset.aktion, a);
      };
    },
    (e) => {
      if (anfragen.get(raster) !== nr) return;
      raster.innerHTML = '<p class="leer">' + esc(fehlerText(e)) + "</p>";
    }
  );
}

// While one action runs, no other button of the grid starts another.
function sperren(raster) {
  for (const b of raster.querySelectorAll("button[data-aktion]")) b.disabled = true;
}

function aktion(raster, was, a) {
  const pk = a.papierkorb || {};
  const temp = a.temp || {};
  if (was === "pk") return papierkorbLeeren(raster, pk);
  if (was === "temp") return tempLeeren(raster, temp);
  if (was === "temp-oeffnen" || was === "dl-oeffnen") {
    ordnerOeffnen(was === "temp-oeffnen" ? "temp" : "downloads");
    return;
  }
  if (was === "dl") {
    Z.reiter = "dateien";
    suchen(a.downloads.pfad, true, false);
    return;
  }
  if (["speicher", "empfehlungen", "apps", "energie"].includes(was)) rufe("windows_oeffnen", { ziel: was }).catch(() => {});
}

async function papierkorbLeeren(raster, pk) {
  const ja = await frage({
    titel: t("auf.pk.frage"),
    inhalt: esc(t("auf.pk.frage.text", { n: zahl(pk.anzahl), groesse: groesse(pk.groesse) })),
    ja: t("auf.pk.ja"),
    gefahr: true,
  });
  if (!ja) return;
  sperren(raster);
  await leeren();
  return aufraeumenZeigen(raster);
}

async function tempLeeren(raster, temp) {
  const ja = await frage({
    titel: t("auf.temp.frage"),
    inhalt:
      esc(t("auf.temp.frage.text", { n: zahl(temp.anzahl), groesse: groesse(temp.alt) })) +
      '<br><small>' + esc(t("dlg.frei")) + "</small>",
    ja: t("dlg.ja"),
  });
  if (!ja) return;
  sperren(raster);
  try {
    melde(tempFertigText(await rufe("temp_leeren")), 9000);
  } catch (e) {
    melde(fehlerText(e));
  }
  return aufraeumenZeigen(raster);
}

anmelden("aufraeumen", {
  zeigen() {
    aufraeumenZeigen($("auf-raster"));
  },
  kartenZeigen: aufraeumenZeigen,
});
