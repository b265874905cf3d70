// The removal's page functions: the acting selection, the footer, the
// confirmation, the report and the context menu's items.
import test from "node:test";
import assert from "node:assert/strict";
import { auswahlIds, dialogDaten, fussDaten, meldungText, menueEintraege, tastenPlatz } from "../../ui/reiter/entfernen.mjs";
import { plattformSetzen, spracheSetzen } from "../../ui/basis/texte.mjs";

function inSprache(s, f, plattform = "windows") {
  spracheSetzen(s);
  plattformSetzen(plattform);
  try {
    f();
  } finally {
    plattformSetzen("windows");
  }
}

// 1 ordner (2 datei.txt, 3 unter (4 tief.txt)), 5 film.mkv
const ELTERN = new Map([
  [1, 0],
  [2, 1],
  [3, 1],
  [4, 3],
  [5, 0],
]);
const ZEILEN = new Map([
  [1, { id: 1, name: "ordner", groesse: 300, ordner: true, schutz: "" }],
  [2, { id: 2, name: "datei.txt", groesse: 100, schutz: "" }],
  [4, { id: 4, name: "tief.txt", groesse: 50, schutz: "" }],
  [5, { id: 5, name: "film.mkv", groesse: 1610612736, schutz: "" }],
  [6, { id: 6, name: "Windows", groesse: 9, ordner: true, schutz: "windows", eigen: true }],
  [7, { id: 7, name: "Programme", groesse: 9, ordner: true, schutz: "programm", eigen: true }],
]);

test("on the tree a folder and something inside it act as the folder alone; file lists act on all", () => {
  const wahl = (ordner, dateien = []) => ({ ordner: new Set(ordner), dateien: new Set(dateien), duplikate: new Set([9]) });
  assert.deepEqual(auswahlIds("ordner", wahl([4, 1]), ELTERN), [1]);
  assert.deepEqual(auswahlIds("ordner", wahl([2, 4, 5]), ELTERN), [2, 4, 5]);
  assert.deepEqual(auswahlIds("ordner", wahl([3, 4]), ELTERN), [3]);
  // The tabs' own selections are lists of files; nothing is dropped there.
  assert.deepEqual(auswahlIds("dateien", wahl([], [2, 1]), ELTERN), [2, 1]);
  assert.deepEqual(auswahlIds("duplikate", wahl([]), ELTERN), [9]);
  assert.deepEqual(auswahlIds("aufraeumen", wahl([1]), ELTERN), []);
});

test("the footer sums the acting rows and disables removal for nothing or only protected entries", () => {
  inSprache("de", () => {
    const faelle = [
      // ids, tab, text, removal disabled, clear shown
      [[], "ordner", "Wähle aus, was weg kann.", true, false],
      [[5], "ordner", "„film.mkv“ ausgewählt · 1,50 GB", false, false],
      [[1, 5], "dateien", "2 ausgewählt · 1,50 GB", false, true],
      [[2, 99], "duplikate", "2 ausgewählt · 100 Bytes", false, true],
      [[6], "ordner", "Windows: Gehört zu Windows – das System braucht es", true, false],
      [[6, 7], "ordner", "2 ausgewählt · 18 Bytes", true, false],
      [[6, 5], "ordner", "2 ausgewählt · 1,50 GB", false, false],
    ];
    for (const [ids, reiter, text, aus, leeren] of faelle) {
      const f = fussDaten(ids, ZEILEN, reiter);
      if (ids[0] === 6 && ids.length === 1) assert.match(f.text, /^Windows: /, ids.join());
      else assert.equal(f.text, text, ids.join());
      assert.equal(f.wegAus, aus, ids.join());
      assert.equal(f.leerenZeigen, leeren, ids.join());
    }
  });
});

function okZeilen(n) {
  return Array.from({ length: n }, (_, i) => ({ id: i + 1, name: "d" + i + "<b>", groesse: 1024, ort: "C:\\a" }));
}

test("the confirmation lists at most 40 names, escapes them, and shows what stays with its reason", () => {
  inSprache("de", () => {
    const d = dialogDaten({ ok: okZeilen(45), gesperrt: [{ id: 99, name: "groß&", grund: "zu_gross", max: 1048576 }], summe: 45 * 1024 });
    assert.equal(d.titel, "In den Papierkorb legen?");
    assert.equal(d.nurOk, false);
    assert.equal(d.ja, "In den Papierkorb");
    const punkte = d.inhalt.match(/<li>/g).length;
    assert.equal(punkte, 40 + 1 + 1, "40 names, the ellipsis, one refused");
    assert.ok(d.inhalt.includes("<li>…</li>"));
    assert.ok(d.inhalt.includes("d39&lt;b&gt;") && !d.inhalt.includes("d40&lt;b&gt;"));
    assert.ok(!d.inhalt.includes("<b>d"), "names are text");
    assert.ok(d.inhalt.includes("45 Einträge mit zusammen 45,0 KB"));
    assert.ok(d.inhalt.includes("groß&amp; – Zu groß für den Papierkorb (höchstens 1,00 MB)"));

    const eins = dialogDaten({ ok: [{ id: 5, name: "Film $& .mkv", groesse: 1610612736, ort: "D:\\Filme" }], gesperrt: [], summe: 1610612736 });
    assert.equal(eins.titel, "„Film $& .mkv“ in den Papierkorb legen?");
    assert.ok(eins.inhalt.includes("1,50 GB kommen in den Papierkorb"));
    assert.ok(eins.inhalt.includes('<p class="klein">D:\\Filme</p>'));
    assert.ok(!eins.inhalt.includes("Bleibt"));

    const nichts = dialogDaten({ ok: [], gesperrt: [{ id: 6, name: "Windows", grund: "windows" }], summe: 0 });
    assert.equal(nichts.nurOk, true);
    assert.equal(nichts.ja, "Verstanden");
    assert.ok(nichts.inhalt.includes("Nichts davon darf Quarn in den Papierkorb legen."));
    assert.ok(nichts.inhalt.includes("Bleibt, wo es ist:"));
  });
});

test("the report after the move", () => {
  const film = [{ id: 5, name: "Film.mkv" }];
  inSprache("de", () => {
    assert.equal(
      meldungText({ entfernt: 1, groesse: 1610612736, fehler: [], abgebrochen: false }, film),
      "„Film.mkv“ (1,50 GB) liegt jetzt im Papierkorb. Frei wird der Platz, wenn du den Papierkorb leerst."
    );
    const fuenf = okZeilen(5);
    const abgebrochen = meldungText({ entfernt: 2, groesse: 2048, fehler: [], abgebrochen: true }, fuenf);
    assert.ok(abgebrochen.startsWith("Abgebrochen. 2 Einträge (2,00 KB) liegen jetzt im Papierkorb."), abgebrochen);
    assert.equal(
      meldungText({ entfernt: 0, groesse: 0, fehler: [{ name: "offen.docx", grund: "nicht_moeglich" }], abgebrochen: false }, [{ name: "offen.docx" }]),
      "1 ging nicht. Ging nicht – vielleicht ist die Datei gerade geöffnet"
    );
    // Every failure counts, also one named like an entry the dialog refused,
    // and each reason is named once.
    const zwei = meldungText(
      {
        entfernt: 1,
        groesse: 10,
        fehler: [
          { name: "a", grund: "letzte_kopie" },
          { name: "a", grund: "letzte_kopie" },
          { name: "b", grund: "geaendert" },
        ],
        abgebrochen: false,
      },
      fuenf
    );
    assert.ok(zwei.endsWith("3 ging nicht. Letzte Kopie – eine bleibt immer · Hat sich geändert, seit Quarn es angesehen hat – es bleibt"), zwei);
  });
  inSprache(
    "en",
    () => {
      assert.equal(
        meldungText({ entfernt: 1, groesse: 1610612736, fehler: [], abgebrochen: false }, film),
        "“Film.mkv” (1.50 GB) is now in the Trash. The space becomes free once you empty it."
      );
    },
    "linux"
  );
});

test("the context menu's items", () => {
  const tun = (k) => k;
  const schluessel = (e) => e.map((x) => (x.trenner ? "-" : x.schluessel));
  inSprache("de", () => {
    const ordner = menueEintraege({ id: 1, ordner: true, art: "" }, "ordner", tun);
    assert.deepEqual(schluessel(ordner), ["m.zeigen", "m.oeffnen", "m.pfad", "m.kachel", "-", "m.weg"]);
    assert.equal(ordner[5].gefahr, true);
    assert.equal(ordner[5].aus, false);
    // A program file has no "open"; no treemap item outside the tree.
    const programm = menueEintraege({ id: 2, art: "programm" }, "dateien", tun);
    assert.deepEqual(schluessel(programm), ["m.zeigen", "m.pfad", "-", "m.weg"]);
    assert.deepEqual(schluessel(menueEintraege({ id: 1, ordner: true, art: "" }, "dateien", tun)), ["m.zeigen", "m.oeffnen", "m.pfad", "-", "m.weg"]);
    const geschuetzt = menueEintraege({ id: 7, ordner: true, schutz: "programm", eigen: true }, "ordner", tun);
    assert.equal(geschuetzt.at(-1).aus, true);
    assert.match(geschuetzt.at(-1).titel, /installierten Programm/);
    assert.deepEqual(tastenPlatz({ left: 12, top: 100 }), { x: 52, y: 140 });
  });
  inSprache("en", () => assert.equal(menueEintraege({ id: 1, art: "" }, "ordner", tun)[0].text, "Show in file manager"), "linux");
});
