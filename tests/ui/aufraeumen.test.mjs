// The clean-up cards derived from an `aufraeumorte` answer, and the text of
// a finished temp clean-up.
import test from "node:test";
import assert from "node:assert/strict";
import * as texte from "../../ui/basis/texte.mjs";
import { kartenDaten, kartenHtml, tempFertigText } from "../../ui/reiter/aufraeumen.mjs";

const GB = 1024 ** 3;

function antwort(o) {
  return Object.assign(
    {
      papierkorb: { groesse: 2 * GB, anzahl: 12 },
      temp: { pfad: "C:\\Temp", gesamt: 3 * GB, alt: GB, anzahl: 4 },
      downloads: { pfad: "C:\\Users\\u\\Downloads", groesse: 5 * GB, dateien: 30 },
      ruhezustand: 8 * GB,
      auslagerung: 4 * GB,
      windows_old: true,
      laufwerk: "C:",
    },
    o
  );
}

const arten = (karten) => karten.map((k) => k.art);
const aktionen = (karte) => karte.knoepfe.map((b) => b.aktion);

test("cards in their order, each with its value and buttons", () => {
  texte.spracheSetzen("de");
  texte.plattformSetzen("windows", "\\");
  const k = kartenDaten(antwort({}), "windows");
  assert.deepEqual(arten(k), ["pk", "temp", "dl", "alt", "ruhe", "ausl", "win"]);
  assert.deepEqual(k.map(aktionen), [["pk"], ["temp", "temp-oeffnen"], ["dl", "dl-oeffnen"], ["empfehlungen"], ["energie"], [], ["speicher", "empfehlungen", "apps"]]);
  assert.equal(k[0].wert, "2,00 GB");
  assert.equal(k[0].text, "12 Einträge. Erst beim Leeren wird der Platz wirklich frei. Danach lässt sich nichts mehr zurückholen.");
  assert.equal(k[1].text, "Reste von Programmen und Installationen. 1,00 GB davon hat seit einem Tag niemand angefasst.");
  // Windows' own places have the plain border.
  assert.deepEqual(k.map((x) => !!x.windows), [false, false, false, true, true, true, true]);
});

test("edge cases: empty bin, nothing old, no Downloads, no hibernation", () => {
  texte.spracheSetzen("de");
  const k = kartenDaten(
    antwort({ papierkorb: { groesse: 0, anzahl: 0 }, temp: { gesamt: 10, alt: 0, anzahl: 0 }, downloads: { pfad: null, groesse: 0, dateien: 0 }, ruhezustand: 0, auslagerung: 0, windows_old: false }),
    "windows"
  );
  assert.deepEqual(arten(k), ["pk", "temp", "win"]);
  assert.equal(k[0].text, "Der Papierkorb ist leer.");
  assert.equal(k[0].wert, "");
  assert.deepEqual(aktionen(k[0]), []);
  assert.deepEqual(aktionen(k[1]), ["temp-oeffnen"]);
  // One entry is enough for the button.
  assert.deepEqual(aktionen(kartenDaten(antwort({ temp: { gesamt: 1, alt: 1, anzahl: 1 } }), "windows")[1]), ["temp", "temp-oeffnen"]);
});

test("on Linux the cards of Windows' own things stay out and the bin is the Trash", () => {
  texte.plattformSetzen("linux", "/");
  texte.spracheSetzen("en");
  const k = kartenDaten(antwort({}), "linux");
  assert.deepEqual(arten(k), ["pk", "temp", "dl", "ausl"]);
  assert.equal(k[0].titel, "Trash");
  assert.equal(k[3].titel, "Swap files");
  assert.ok(!k.some((x) => x.knoepfe.some((b) => ["speicher", "empfehlungen", "apps", "energie"].includes(b.aktion))));
  texte.spracheSetzen("de");
  assert.equal(kartenDaten(antwort({}), "linux")[0].titel, "Papierkorb");
  texte.plattformSetzen("windows", "\\");
});

test("the text after a temp clean-up", () => {
  texte.spracheSetzen("de");
  assert.equal(tempFertigText({ groesse: 1.5 * GB, anzahl: 9, uebrig: 3 }), "1,50 GB temporäre Dateien liegen jetzt im Papierkorb. 3 sind gerade in Benutzung und bleiben.");
  assert.equal(tempFertigText({ groesse: 1.5 * GB, anzahl: 9, uebrig: 0 }), "1,50 GB temporäre Dateien liegen jetzt im Papierkorb.");
});

test("card markup escapes every text", () => {
  const html = kartenHtml([{ art: "x<", titel: "<b>", wert: "&1", text: "a\"b", knoepfe: [{ aktion: "dl", text: "<i>", haupt: true }] }]);
  assert.ok(!/<b>|<i>/.test(html));
  assert.ok(html.includes("&lt;b&gt;") && html.includes("&amp;1") && html.includes("a&quot;b") && html.includes("&lt;i&gt;"));
});
