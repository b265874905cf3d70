// Numbers, sizes, dates and durations in the page's language, the texts of
// protection reasons, shares as percentages, joining paths, and whether a
// scanned target is a whole drive.
import { PLATTFORM, SPRACHE, TRENNER, t } from "./texte.mjs";

const formate = new Map();
function zahlFormat(stellen, hoechstens) {
  const k = SPRACHE + "|" + stellen + "|" + hoechstens;
  let f = formate.get(k);
  if (!f) {
    f = new Intl.NumberFormat(SPRACHE, { minimumFractionDigits: stellen, maximumFractionDigits: hoechstens });
    formate.set(k, f);
  }
  return f;
}

export function alsZahl(v) {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

export function zahl(v) {
  return zahlFormat(0, 0).format(alsZahl(v));
}

const EINHEITEN = ["KB", "MB", "GB", "TB", "PB"];

export function groesse(v) {
  let n = alsZahl(v);
  if (Math.abs(n) < 1024) {
    const einheit = SPRACHE === "en" && n === 1 ? "Byte" : "Bytes";
    return zahl(n) + " " + einheit;
  }
  let i = -1;
  while (Math.abs(n) >= 1024 && i < EINHEITEN.length - 1) {
    n /= 1024;
    i++;
  }
  const a = Math.abs(n);
  const stellen = a < 10 ? 2 : a < 100 ? 1 : 0;
  return zahlFormat(stellen, stellen).format(n) + " " + EINHEITEN[i];
}

const datumFormate = {};
export function datum(ms) {
  const n = alsZahl(ms);
  if (n <= 0) return "";
  let f = datumFormate[SPRACHE];
  if (!f) {
    f = datumFormate[SPRACHE] = new Intl.DateTimeFormat(SPRACHE === "de" ? "de-DE" : "en-US", {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
    });
  }
  return f.format(new Date(n));
}

export function dauer(sekunden) {
  const s = Math.max(0, alsZahl(sekunden));
  if (s < 1) return zahlFormat(0, 2).format(s) + " s";
  if (s < 60) return zahlFormat(0, 1).format(s) + " s";
  const ganz = Math.round(s);
  return Math.floor(ganz / 60) + " min " + (ganz % 60) + " s";
}

export function grundText(code, bytes) {
  return t("g." + code, { max: groesse(bytes === undefined || bytes === null ? 0 : bytes) });
}

export function schutzText(zeile) {
  if (!zeile || !zeile.schutz) return "";
  if (zeile.eigen) return grundText(zeile.schutz);
  return t("g.enthaelt", { grund: grundText(zeile.schutz) });
}

// A share (0..1) as the percentage text of the tree: one decimal at most.
export function anteilProzent(anteil) {
  return Math.round(alsZahl(anteil) * 1000) / 10;
}
export function prozentText(prozent) {
  return zahlFormat(0, 1).format(prozent) + " %";
}

// A folder path and a name joined by one separator.
export function pfadVerbinden(ordner, name, trenner) {
  const tr = trenner || TRENNER;
  if (ordner === undefined || ordner === null || ordner === "") return String(name);
  const o = String(ordner);
  return o.endsWith(tr) ? o + name : o + tr + name;
}

// Whether a scanned target is a whole drive: a drive root on Windows, a
// mount point of the drive list on Linux.
export function ganzesLaufwerk(ziel, laufwerkPfade) {
  if (PLATTFORM === "linux") return !!laufwerkPfade && laufwerkPfade.has(ziel);
  return /^[A-Za-z]:\\$/.test(String(ziel));
}