// What the start page, the progress page, the summary and the tree derive
// from the back end's answers.
import test from "node:test";
import assert from "node:assert/strict";
import * as texte from "../../ui/basis/texte.mjs";
import * as formate from "../../ui/basis/formate.mjs";
import * as start from "../../ui/seiten/start.mjs";
import * as suche from "../../ui/seiten/suche.mjs";
import * as ergebnis from "../../ui/seiten/ergebnis.mjs";
import * as ordner from "../../ui/reiter/ordner.mjs";
import * as sp from "../../ui/basis/spalten.mjs";

const a = { ...texte, ...formate, ...start, ...suche, ...ergebnis, ...ordner };

function lw(o) {
  return Object.assign({ buchstabe: "D", pfad: "D:\\", name: "", dateisystem: "NTFS", art: "fest", gesamt: 1000, frei: 400, system: false }, o);
}

test("drive cards: name line, kind line, bar, free text, symbol", () => {
  a.spracheSetzen("de");
  a.plattformSetzen("windows", "\\");
  const faelle = [
    [lw({ name: "Daten" }), "Daten (D:)", "Lokales Laufwerk · NTFS", "60.0%", false, "laufwerk"],
    [lw({}), "Lokales Laufwerk (D:)", "Lokales Laufwerk · NTFS", "60.0%", false, "laufwerk"],
    [lw({ buchstabe: "C", system: true, name: "OS", frei: 50 }), "OS (C:)", "Windows-Laufwerk · NTFS", "95.0%", true, "windows"],
    [lw({ art: "netz", dateisystem: "" }), "Netzlaufwerk (D:)", "Netzlaufwerk", "60.0%", false, "netz"],
    [lw({ art: "wechsel", dateisystem: "FAT32", frei: 100 }), "Wechseldatenträger (D:)", "Wechseldatenträger · FAT32", "90.0%", false, "usb"],
    [lw({ art: "cd", gesamt: 0, frei: 0 }), "CD/DVD (D:)", "CD/DVD · NTFS", "0.0%", false, "laufwerk"],
    [lw({ frei: 2000 }), "Lokales Laufwerk (D:)", "Lokales Laufwerk · NTFS", "0.0%", false, "laufwerk"],
  ];
  for (const [d, name, art, fuell, voll, symbol] of faelle) {
    const k = a.laufwerkKarte(d, false);
    assert.equal(k.name, name);
    assert.equal(k.art, art);
    assert.equal(k.fuell, fuell, name);
    assert.equal(k.voll, voll, name);
    assert.equal(k.symbol, symbol, name);
  }
  assert.equal(a.laufwerkKarte(lw({ gesamt: 0, frei: 0 }), false).frei, "0 Bytes frei von 0 Bytes");
  // On Linux the mount point stands where Windows shows the letter.
  a.plattformSetzen("linux", "/");
  const k = a.laufwerkKarte(lw({ buchstabe: "", pfad: "/media/anna/STICK", name: "STICK", art: "wechsel" }), false);
  assert.equal(k.name, "STICK (/media/anna/STICK)");
  const wurzel = a.laufwerkKarte(lw({ buchstabe: "", pfad: "/", system: true }), false);
  assert.equal(wurzel.art, "Systemlaufwerk · NTFS");
  assert.equal(wurzel.symbol, "laufwerk");
  a.plattformSetzen("windows", "\\");
});

test("fast mode only for fixed NTFS drives with the option on", () => {
  const faelle = [
    [{ dateisystem: "NTFS", art: "fest" }, true, true],
    [{ dateisystem: "ntfs", art: "fest" }, true, true],
    [{ dateisystem: "NTFS", art: "wechsel" }, true, false],
    [{ dateisystem: "NTFS", art: "netz" }, true, false],
    [{ dateisystem: "ReFS", art: "fest" }, true, false],
    [{ dateisystem: "NTFS", art: "fest" }, false, false],
  ];
  for (const [o, an, ja] of faelle) assert.equal(a.laufwerkKarte(lw(o), an).schnell, ja, JSON.stringify(o) + an);
});

test("scan progress by phase", () => {
  a.spracheSetzen("de");
  let x = a.fortschrittAnzeige({ phase: "normal", dateien: 1234, bytes: 1536, aktuell: "C:\\Daten\\Tief", gelesen: 0, gesamt: 0 });
  assert.equal(x.zahl, "1.234");
  assert.equal(x.zahlText, "l.dateien");
  assert.equal(x.groesse, "1,50 KB");
  assert.equal(x.groesseZeigen, true);
  assert.equal(x.fuell, null);
  assert.equal(x.aktuell, "C:\\Daten\\Tief");
  assert.equal(x.phase, "Gehe alle Ordner durch …");
  x = a.fortschrittAnzeige({ phase: "schnell", dateien: 5, bytes: 0, gelesen: 250, gesamt: 1000, aktuell: "x" });
  assert.equal(x.zahl, "25 %");
  assert.equal(x.zahlText, "l.prozent");
  assert.equal(x.fuell, 25);
  assert.equal(x.groesseZeigen, false);
  assert.equal(x.aktuell, "");
  x = a.fortschrittAnzeige({ phase: "uac", gelesen: 1500, gesamt: 1000 });
  assert.equal(x.zahl, "100 %");
  assert.equal(x.fuell, 100);
  x = a.fortschrittAnzeige({ phase: "schnell", dateien: 7, gelesen: 0, gesamt: 0 });
  assert.equal(x.zahl, "7");
  assert.equal(x.fuell, null);
  assert.equal(x.groesseZeigen, false);
  x = a.fortschrittAnzeige({ phase: "ordnen", dateien: 9 });
  assert.equal(x.phase, "Ordne die Ergebnisse …");
  assert.equal(x.groesseZeigen, false);
});

test("space bar and its legend", () => {
  a.spracheSetzen("de");
  const info = { laufwerk_gesamt: 1000, laufwerk_frei: 400 };
  let p = a.platzDaten(info, 100, false);
  assert.equal(p.hier, "10.00%");
  assert.equal(p.sonst, "50.00%");
  assert.deepEqual(p.legende.map((l) => l.text), ["dieser Ordner", "sonst belegt", "frei"]);
  // A whole drive whose other used space is below 0.5 %: two entries.
  p = a.platzDaten(info, 598, true);
  assert.deepEqual(p.legende.map((l) => l.text), ["durchsucht", "frei"]);
  p = a.platzDaten(info, 590, true);
  assert.equal(p.legende.length, 3);
  // here never exceeds what is used.
  p = a.platzDaten(info, 5000, false);
  assert.equal(p.hier, "60.00%");
  assert.equal(p.sonst, "0.00%");
  assert.equal(a.platzDaten({ laufwerk_gesamt: 0, laufwerk_frei: 0 }, 1, false), null);
  // Free space above the total (a quota view): used counts as 0.
  p = a.platzDaten({ laufwerk_gesamt: 100, laufwerk_frei: 150 }, 10, false);
  assert.equal(p.hier, "0.00%");
});

test("whole drive: a drive root on Windows, a listed mount point on Linux", () => {
  a.plattformSetzen("windows", "\\");
  assert.equal(a.ganzesLaufwerk("D:\\"), true);
  assert.equal(a.ganzesLaufwerk("d:\\"), true);
  assert.equal(a.ganzesLaufwerk("D:\\Daten"), false);
  assert.equal(a.ganzesLaufwerk("D:"), false);
  a.plattformSetzen("linux", "/");
  const pfade = new Set(["/", "/media/stick"]);
  assert.equal(a.ganzesLaufwerk("/", pfade), true);
  assert.equal(a.ganzesLaufwerk("/media/stick", pfade), true);
  assert.equal(a.ganzesLaufwerk("/home", pfade), false);
  a.plattformSetzen("windows", "\\");
});

test("hints", () => {
  a.spracheSetzen("de");
  assert.equal(a.hinweisText({ info: { hinweis: "" }, gesperrt: 0, cloud: 0 }), "");
  assert.equal(
    a.hinweisText({ info: { hinweis: "kein_ntfs" }, gesperrt: 1, cloud: 1234 }),
    "Schnellmodus gibt es nur für NTFS-Festplatten – Quarn hat normal gesucht. 1 Ordner durfte Quarn nicht öffnen – sein Inhalt fehlt in den Zahlen. 1.234 Dateien liegen nur in der Cloud und belegen hier keinen Platz."
  );
  assert.match(a.hinweisText({ info: {}, gesperrt: 3, cloud: 0 }), /^3 Ordner durfte/);
});

function zeile(id, name, groesse, o) {
  return Object.assign({ id, name, groesse, ordner: false, kinder: false, dateien: 1, zeit: 0, schutz: "", eigen: false, f: 0 }, o);
}

test("tree rows: depth-first over the open folders, shares and the more row", () => {
  const wurzel = zeile(0, "C:\\", 100, { ordner: true, kinder: true });
  const a1 = zeile(1, "A", 60, { ordner: true, kinder: true });
  const b2 = zeile(2, "B", 40, { ordner: true, kinder: true });
  const leer = zeile(5, "Leer", 0, { ordner: true, kinder: true });
  const cache = new Map([
    [0, { zeilen: [a1, b2], mehr_anzahl: 0, mehr_groesse: 0 }],
    [1, { zeilen: [zeile(3, "x.mkv", 45), leer], mehr_anzahl: 1234, mehr_groesse: 15 }],
    [2, { zeilen: [zeile(4, "y", 40)], mehr_anzahl: 0, mehr_groesse: 0 }],
    [5, { zeilen: [zeile(6, "null", 0)], mehr_anzahl: 0, mehr_groesse: 0 }],
  ]);
  // Folder 2 is cached but closed; 5 is open.
  const r = a.baumZeilenBauen(wurzel, new Set([0, 1, 5]), cache);
  const bild = r.sicht.map((s) => (s.mehr ? "mehr:" + s.anzahl + "@" + s.tiefe : s.zeile.name + "@" + s.tiefe));
  assert.deepEqual(bild, ["C:\\@0", "A@1", "x.mkv@2", "Leer@2", "null@3", "mehr:1234@2", "B@1"]);
  assert.equal(r.sicht[0].anteil, 1);
  assert.equal(r.sicht[1].anteil, 0.6);
  assert.equal(r.sicht[2].anteil, 0.75);
  assert.equal(r.sicht[4].anteil, 1); // a child of a folder of size 0 shows 100 %
  assert.equal(r.elternVon.get(0), -1);
  assert.equal(r.elternVon.get(6), 5);
  assert.equal(r.sicht[5].groesse, 15);
  a.spracheSetzen("de");
  assert.equal(a.t("mehr", { n: a.zahl(1234), groesse: a.groesse(5.6 * 2 ** 30) }), "… und 1.234 weitere (5,60 GB)");
  // A folder open without a cached answer shows no children.
  const ohne = a.baumZeilenBauen(wurzel, new Set([0, 2]), new Map([[0, cache.get(0)]]));
  assert.equal(ohne.sicht.length, 3);

  // Range selection skips the more row.
  assert.deepEqual(Array.from(a.bereichIds(r.sicht, 0, r.sicht.length - 1)).sort(), [0, 1, 2, 3, 5, 6]);
  assert.deepEqual(Array.from(a.bereichIds(r.sicht, 4, 2)).sort(), [3, 5, 6]);

  // Full paths from the chain of parents.
  const nach = new Map();
  for (const s of r.sicht) if (s.zeile) nach.set(s.zeile.id, s.zeile);
  assert.equal(a.pfadAusKette(6, nach, r.elternVon, "\\"), "C:\\A\\Leer\\null");
  assert.equal(a.pfadAusKette(0, nach, r.elternVon, "\\"), "C:\\");
  nach.set(0, zeile(0, "/home/anna", 1, { ordner: true }));
  assert.equal(a.pfadAusKette(3, nach, r.elternVon, "/"), "/home/anna/A/x.mkv");
});

test("joining a folder path and a name", () => {
  assert.equal(a.pfadVerbinden("C:\\", "x", "\\"), "C:\\x");
  assert.equal(a.pfadVerbinden("C:\\Daten", "x", "\\"), "C:\\Daten\\x");
  assert.equal(a.pfadVerbinden("/", "etc", "/"), "/etc");
  assert.equal(a.pfadVerbinden("/home", "a\\b", "/"), "/home/a\\b");
  assert.equal(a.pfadVerbinden("", "x", "/"), "x");
  assert.equal(a.pfadVerbinden(undefined, "x", "/"), "x");
});

test("column widths: stored values clamped, bad ones ignored", () => {
  const b = sp.breitenLaden("ordner", { groesse: 5000, anteil: 10, dateien: "100", zeit: NaN, name: 300, fremd: 9 });
  assert.deepEqual(b, { name: 300, groesse: 2400, anteil: 80, dateien: 74, zeit: 92 });
  assert.deepEqual(sp.breitenLaden("ordner", "kaputt"), sp.standardBreiten("ordner"));
  assert.deepEqual(sp.breitenLaden("dateien", [1, 2]), sp.standardBreiten("dateien"));
  assert.equal(sp.breitenLaden("dateien", { groesse: 10 }).groesse, 64);
});

test("grid template: flexible name track, fixed selection, minimum width", () => {
  sp.breiten.ordner = sp.standardBreiten("ordner");
  let r = sp.rasterText("ordner");
  assert.equal(r.raster, "minmax(180px, 1fr) 92px 132px 74px 92px");
  assert.equal(r.min, 24 + 40 + 180 + 92 + 132 + 74 + 92);
  sp.breiten.dateien = sp.standardBreiten("dateien");
  sp.breiten.dateien.groesse = 100.4;
  r = sp.rasterText("dateien");
  assert.equal(r.raster, "26px minmax(180px, 1fr) 100px 92px 360px");
  assert.equal(r.min, 24 + 40 + 26 + 180 + 100 + 92 + 360);
});

test("changing a column: plain columns, the flexible one growing or giving to its neighbour", () => {
  sp.breiten.ordner = sp.standardBreiten("ordner");
  const innen = 900;
  const rest = sp.restPlatzAus("ordner", innen, "name");
  assert.equal(rest, 900 - 24 - 40 - 92 - 132 - 74 - 92);
  // The name column is stretched to its free width: dragging left gives the
  // size column what it loses.
  let start = sp.startWerte("ordner", 0, rest, rest);
  sp.spalteSetzen("ordner", 0, start, -50);
  assert.equal(sp.breiten.ordner.groesse, 92 + 50);
  assert.equal(sp.breiten.ordner.name, 180);
  // Dragging right past its free width widens the table.
  sp.breiten.ordner = sp.standardBreiten("ordner");
  start = sp.startWerte("ordner", 0, rest, rest);
  sp.spalteSetzen("ordner", 0, start, 100);
  assert.equal(sp.breiten.ordner.name, rest + 100);
  assert.equal(sp.breiten.ordner.groesse, 92);
  // Plain columns clamp to [min, 2400].
  sp.breiten.ordner = sp.standardBreiten("ordner");
  start = sp.startWerte("ordner", 1, 92, 0);
  sp.spalteSetzen("ordner", 1, start, -500);
  assert.equal(sp.breiten.ordner.groesse, 64);
  sp.spalteSetzen("ordner", 1, start, 5000);
  assert.equal(sp.breiten.ordner.groesse, 2400);
  // The last column has no neighbour to give to.
  start = sp.startWerte("dateien", 4, 360, 0);
  sp.breiten.dateien = sp.standardBreiten("dateien");
  sp.spalteSetzen("dateien", 4, start, 40);
  assert.equal(sp.breiten.dateien.ort, 400);
  // A fixed column never changes.
  sp.spalteSetzen("dateien", 0, { eigen: 26, nach: 0, rest: 0, boden: 26 }, 50);
  assert.equal(sp.breiten.dateien.auswahl, undefined);
});
