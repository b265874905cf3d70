// The tabs of the largest files and of the duplicates on the real program:
// filters and chips, a duplicate search from its start view to its groups,
// the keep rules, the last copy that always stays, names from the disk as
// text in both lists, and the time a duplicate answer of 50 MB takes to
// reach the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { mitSeite, neuesZuhause, PROGRAMM, rufe, starten, warteBis } from './hilfe.mjs';

const AUSGABE = process.env.QUARN_TESTAUSGABE || join(dirname(PROGRAMM), 'testausgabe', 'seite');
const MB = 1024 * 1024;
const UNGUELTIG = Buffer.from([0x6b, 0x6f, 0x70, 0x69, 0x65, 0xff, 0x2e, 0x62, 0x69, 0x6e]); // "kopie\xff.bin"

function schreiben(pfad, inhalt, jahr) {
  mkdirSync(dirname(typeof pfad === 'string' ? pfad : pfad.toString('latin1')), { recursive: true });
  writeFileSync(pfad, inhalt);
  const t = new Date(Date.UTC(jahr, 5, 1, 12)) / 1000;
  utimesSync(pfad, t, t);
}

// Three groups of at least 1 MiB (the copies of the first differ in age and
// path length, so each keep rule keeps another one), a pair below 1 MB, and
// a video that is the only one of its kind.
function vorlageBauen(basis) {
  const f = join(basis, 'dup');
  const a = randomBytes(3 * MB);
  schreiben(join(f, 'eins/sehr/tief/unten/alt.bin'), a, 2015);
  schreiben(join(f, 'eins/mitte/neu.bin'), a, 2023);
  schreiben(join(f, 'eins/kurz.bin'), a, 2019);
  const b = randomBytes(2 * MB);
  schreiben(join(f, 'zwei/<b>fett.bin'), b, 2020);
  schreiben(join(f, 'zwei/a$&b.bin'), b, 2021);
  const c = randomBytes(MB + 5);
  schreiben(join(f, 'drei/c1.bin'), c, 2018);
  schreiben(Buffer.concat([Buffer.from(join(f, 'drei') + '/'), UNGUELTIG]), c, 2022);
  const klein = randomBytes(500 * 1024);
  schreiben(join(f, 'klein/k1.bin'), klein, 2020);
  schreiben(join(f, 'klein/k2.bin'), klein, 2020);
  // changed this year: gone once only old files are shown
  schreiben(join(f, 'film.mp4'), randomBytes(4 * MB), new Date().getUTCFullYear());
  return f;
}

async function bild(d, name) {
  // after the next painted frame
  await d.executeAsyncScript('const f = arguments[arguments.length - 1]; requestAnimationFrame(() => setTimeout(f, 0))');
  mkdirSync(AUSGABE, { recursive: true });
  writeFileSync(join(AUSGABE, name), await d.takeScreenshot(), 'base64');
}

async function ablegen(d, pfad) {
  const uri = 'file://' + pfad.split('/').map(encodeURIComponent).join('/');
  const r = await rufe(d, 'test:ablage', { uriliste: uri + '\r\n' });
  assert.equal(r.ok, true, JSON.stringify(r));
}

async function ergebnisAbwarten(d, ziel) {
  const ok = await warteBis(() => d.executeScript('return !!(Z.info && Z.info.info.ziel === arguments[0] && Z.sicht.length > 1)', ziel), {
    grenzeMs: 60000,
  });
  assert.ok(ok, 'no result of ' + ziel);
}

const gruppenNamen = 'return (Z.dup ? Z.dup.gruppen : []).map((g) => g.zeilen.map((z) => z.name))';
const gewaehlteNamen = 'return Z.dupSicht.filter((s) => s.zeile && Z.wahl.duplikate.has(s.zeile.id)).map((s) => s.zeile.name).sort()';

describe('the largest files and the duplicates', () => {
  let p;
  let vorlage;
  before(async () => {
    const zuhause = neuesZuhause();
    vorlage = vorlageBauen(zuhause.basis);
    p = await starten({ startseite: 'index.html', zuhause, args: ['--lang', 'de'] });
    p.d = await mitSeite(p.d);
    await warteBis(async () => (await p.d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
    await ablegen(p.d, vorlage);
    await ergebnisAbwarten(p.d, vorlage);
  });
  after(async () => {
    if (p) await p.ende();
  });

  test('largest files: kind chips, an emptied kind shows the empty text and "all" stays', async () => {
    await p.d.executeScript('document.querySelector(".reiter[data-reiter=dateien]").click()');
    assert.ok(await warteBis(() => p.d.executeScript('return Z.dateien.length === 10')), 'rows: ' + (await p.d.executeScript('return Z.dateien.length')));
    const chips = await p.d.executeScript('return Array.from(document.querySelectorAll("#art-chips .chip"), (c) => c.dataset.art)');
    assert.deepEqual(chips, ['', 'video', 'archiv']);
    // Names from the disk, markup and replacement patterns too, are text.
    const namen = await p.d.executeScript('return Array.from(document.querySelectorAll("#dateiliste .z-name .name"), (n) => n.textContent)');
    for (const n of ['<b>fett.bin', 'a$&b.bin', 'kopie\ufffd.bin']) assert.ok(namen.includes(n), n + ' in ' + JSON.stringify(namen));
    assert.equal(await p.d.executeScript('return document.querySelectorAll("#dateiliste b").length'), 0);
    await bild(p.d, 'e2e-dateien.png');

    await p.d.executeScript('document.querySelector("#art-chips .chip[data-art=video]").click()');
    assert.ok(await warteBis(() => p.d.executeScript('return Z.dateien.length === 1 && Z.dateien[0].name === "film.mp4"')));
    await p.d.executeScript('document.getElementById("f-alt").click()');
    assert.ok(await warteBis(() => p.d.executeScript('return Z.dateien.length === 0')));
    assert.equal(await p.d.executeScript('return document.getElementById("dateien-leer").classList.contains("versteckt")'), false);
    assert.equal(await p.d.executeScript('return document.getElementById("dateien-leer").textContent'), 'Keine Dateien für diese Auswahl.');
    const danach = await p.d.executeScript('return Array.from(document.querySelectorAll("#art-chips .chip"), (c) => c.textContent)');
    assert.ok(danach[0].startsWith('Alle'), JSON.stringify(danach));
    await p.d.executeScript('document.getElementById("f-alt").click(); document.querySelector("#art-chips .chip[data-art=\\"\\"]").click()');
    assert.ok(await warteBis(() => p.d.executeScript('return Z.dateien.length === 10')));
  });

  test('a search from 1 MB finds the three groups, most wasted bytes first, oldest copy first', async () => {
    await p.d.executeScript('document.querySelector(".reiter[data-reiter=duplikate]").click()');
    await p.d.executeScript('document.getElementById("dup-min").value = "1048576"; document.getElementById("dup-los").click()');
    assert.ok(await warteBis(() => p.d.executeScript('return !document.getElementById("dup-ergebnis").classList.contains("versteckt")'), { grenzeMs: 30000 }));
    assert.deepEqual(await p.d.executeScript(gruppenNamen), [
      ['alt.bin', 'kurz.bin', 'neu.bin'],
      ['<b>fett.bin', 'a$&b.bin'],
      ['c1.bin', 'kopie\ufffd.bin'],
    ]);
    assert.equal(await p.d.executeScript('return String(merken.lies("dupmin", ""))'), '1048576');
    assert.match(await p.d.executeScript('return document.getElementById("dup-summe").textContent'), /^3 Gruppen · /);
    assert.notEqual(await p.d.executeScript('return document.getElementById("dup-zaehler").textContent'), '');
    const namen = await p.d.executeScript('return Array.from(document.querySelectorAll("#dup-liste .z-name .name"), (n) => n.textContent)');
    for (const n of ['<b>fett.bin', 'a$&b.bin', 'kopie\ufffd.bin']) assert.ok(namen.includes(n), n);
    assert.equal(await p.d.executeScript('return document.querySelectorAll("#dup-liste b:not(.gruppenkopf b)").length'), 0);
  });

  test('each keep rule keeps its copy and selects the rest', async () => {
    const faelle = [
      ['alt', ['a$&b.bin', 'kopie\ufffd.bin', 'kurz.bin', 'neu.bin']],
      ['neu', ['<b>fett.bin', 'alt.bin', 'c1.bin', 'kurz.bin']],
      ['kurz', ['<b>fett.bin', 'alt.bin', 'kopie\ufffd.bin', 'neu.bin']],
    ];
    for (const [regel, erwartet] of faelle) {
      await p.d.executeScript('document.getElementById("dup-regel").value = arguments[0]; document.getElementById("dup-vorschlag").click()', regel);
      assert.deepEqual(await p.d.executeScript(gewaehlteNamen), erwartet.slice().sort(), regel);
    }
    await bild(p.d, 'e2e-duplikate.png');
  });

  test('in a group of two, the second copy cannot be selected and the first shows no badge', async () => {
    await p.d.executeScript('Z.wahl.duplikate = new Set(); dupZeichnen()');
    const klick = (name) =>
      p.d.executeScript(
        'const i = Z.dupSicht.findIndex((s) => s.zeile && s.zeile.name === arguments[0]);' +
          'document.getElementById("dup-liste").scrollTop = 0; dupZeichnen();' +
          'document.querySelector("#dup-liste .zeile[data-i=\\"" + i + "\\"] input").dispatchEvent(new MouseEvent("click", { bubbles: true }))',
        name,
      );
    await klick('c1.bin');
    await klick('kopie\ufffd.bin');
    assert.deepEqual(await p.d.executeScript(gewaehlteNamen), ['c1.bin']);
    assert.equal(await p.d.executeScript('return document.getElementById("meldung").textContent'), 'Eine Kopie bleibt immer.');
    const abzeichen = await p.d.executeScript(
      'return Array.from(document.querySelectorAll("#dup-liste .zeile"), (z) => [z.querySelector(".name") && z.querySelector(".name").textContent, !!z.querySelector(".abzeichen.bleibt")]).filter((x) => x[1]).map((x) => x[0])',
    );
    assert.deepEqual(abzeichen, ['kopie\ufffd.bin']);
  });
});

describe('a duplicate answer of 50 MB', () => {
  let p;
  let ordner;
  before(async () => {
    const zuhause = neuesZuhause();
    ordner = join(zuhause.basis, 'viele');
    // One group of 220,000 one-byte files: about 300 bytes of answer a row.
    for (let o = 0; o < 220; o++) {
      const u = join(ordner, 'o' + o);
      mkdirSync(u, { recursive: true });
      for (let i = 0; i < 1000; i++) writeFileSync(join(u, 'datei-mit-einem-etwas-laengeren-namen-' + i + '.txt'), 'x');
    }
    p = await starten({ startseite: 'index.html', zuhause });
    p.d = await mitSeite(p.d);
    await warteBis(async () => (await p.d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
    await ablegen(p.d, ordner);
    await ergebnisAbwarten(p.d, ordner);
  });
  after(async () => {
    if (p) await p.ende();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('reaches the page, parsed, and its time is written down', async () => {
    const start = await rufe(p.d, 'duplikate_starten', { min: 1 });
    assert.equal(start.ok, true, JSON.stringify(start));
    await p.d.executeScript('document.querySelector(".reiter[data-reiter=duplikate]").click()');
    const m = await p.d.executeAsyncScript(`
      const fertig = arguments[arguments.length - 1];
      // The page fetched the result once on "fertig"; this is a second fetch.
      const warten = () => {
        if (Z.dup && Z.dup.gruppen.length) return messen();
        setTimeout(warten, 50);
      };
      const messen = () => {
        const t0 = performance.now();
        window.__QUARN__.rufe("duplikate").then((a) => {
          const t1 = performance.now();
          fertig({ ms: t1 - t0, gruppen: a.gruppen.length, zeilen: a.gruppen[0].zeilen.length, bytes: JSON.stringify(a).length });
        }, (e) => fertig({ fehler: String(e) }));
      };
      warten();`);
    assert.equal(m.fehler, undefined, m.fehler);
    assert.equal(m.gruppen, 1);
    assert.equal(m.zeilen, 220000);
    assert.ok(m.bytes > 50 * 1000 * 1000, 'answer of ' + m.bytes + ' bytes');
    mkdirSync(AUSGABE, { recursive: true });
    writeFileSync(join(AUSGABE, 'e2e-zeiten.txt'),
      `"duplikate" answer of ${(m.bytes / 1e6).toFixed(1)} MB (220000 rows) from the call to the parsed value in the page: ${m.ms.toFixed(0)} ms\n`, { flag: 'a' });
    // Shown, the list draws only its visible rows.
    await p.d.executeScript('document.getElementById("dup-start").classList.add("versteckt"); dupLaden()');
    assert.ok(await warteBis(() => p.d.executeScript('return !document.getElementById("dup-ergebnis").classList.contains("versteckt")')));
    const zeilen = await p.d.executeScript('return document.querySelectorAll("#dup-liste .zeile").length');
    assert.ok(zeilen > 0 && zeilen < 100, zeilen + ' rows drawn');
  });
});
