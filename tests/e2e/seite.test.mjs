// The page of the real program: drives, a scan with progress and summary,
// the folder tree in its four orders, texts from outside as text, drops,
// language and theme. Screenshots and timings go to the build folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { mitSeite, neuesZuhause, PROGRAMM, rufe, starten, warteBis } from './hilfe.mjs';

const AUSGABE = process.env.QUARN_TESTAUSGABE || join(dirname(PROGRAMM), 'testausgabe', 'seite');
const sichtbar = 'return SEITEN.find((s) => !document.getElementById(s).classList.contains("versteckt"))';

async function bild(d, name) {
  mkdirSync(AUSGABE, { recursive: true });
  writeFileSync(join(AUSGABE, name), await d.takeScreenshot(), 'base64');
}

function zeit(pfad, jahr) {
  const t = new Date(Date.UTC(jahr, 5, 1, 12)) / 1000;
  utimesSync(pfad, t, t);
}

// Folders and files whose four orders all differ; names that are markup or
// replacement patterns.
function vorlageBauen(basis) {
  const f = join(basis, 'vorlage');
  const dateien = [
    ['Alpha/eins.txt', 1000, 2020], ['Alpha/zwei.txt', 1000, 2020], ['Alpha/drei.txt', 1000, 2020],
    ['beta/gross.bin', 50000, 2021],
    ['Gamma/a.jpg', 2000, 2019], ['Gamma/b.jpg', 2000, 2019],
    ['<img src=x onerror=alert(1)>', 10000, 2022],
    ['a$&b.txt', 1, 2018],
  ];
  for (const [name, groesse, jahr] of dateien) {
    const p = join(f, name);
    mkdirSync(dirname(p), { recursive: true });
    writeFileSync(p, Buffer.alloc(groesse, 7));
    zeit(p, jahr);
  }
  for (const [ordner, jahr] of [['Alpha', 2020], ['beta', 2021], ['Gamma', 2019]]) zeit(join(f, ordner), jahr);
  return f;
}

function duBytes(ordner) {
  const aus = execFileSync('sh', ['-c', 'find "$1" -type f -print0 | du -cb --files0-from=- | tail -1', 'sh', ordner]).toString();
  return Number(aus.split(/\s/)[0]);
}
function dateiAnzahl(ordner) {
  return Number(execFileSync('sh', ['-c', 'find "$1" -type f | wc -l', 'sh', ordner]).toString().trim());
}

async function ablegen(d, pfad) {
  const uri = 'file://' + pfad.split('/').map(encodeURIComponent).join('/');
  const r = await rufe(d, 'test:ablage', { uriliste: uri + '\r\n' });
  assert.equal(r.ok, true, JSON.stringify(r));
}

async function warteAufSeite(d, name, grenzeMs = 30000) {
  const s = await warteBis(async () => (await d.executeScript(sichtbar)) === name, { grenzeMs });
  assert.ok(s, 'page ' + name + ' never shown, showing ' + (await d.executeScript(sichtbar)));
}

async function baumNamen(d) {
  return d.executeScript('return Z.sicht.map((s) => (s.zeile ? s.zeile.name : "mehr"))');
}

describe('the page of the real program', () => {
  let p;
  let vorlage;
  const selbstGemacht = [];
  before(async () => {
    const zuhause = neuesZuhause();
    vorlage = vorlageBauen(zuhause.basis);
    p = await starten({ startseite: 'index.html', zuhause });
    p.d = await mitSeite(p.d);
    await warteBis(async () => (await p.d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
  });
  after(async () => {
    if (p) await p.ende();
    for (const d of selbstGemacht) rmSync(d, { recursive: true, force: true });
  });

  test("the start page lists this machine's drives", async () => {
    const r = await rufe(p.d, 'laufwerke', {});
    assert.equal(r.ok, true, JSON.stringify(r));
    const pfade = r.v.map((l) => l.pfad);
    assert.ok(pfade.includes('/'));
    const karten = await p.d.executeScript('return Array.from(document.querySelectorAll(".laufwerk"), (k) => k.title)');
    assert.deepEqual(karten, pfade);
    const wurzel = await p.d.executeScript('return document.querySelector(".laufwerk[title=\\"/\\"] .lw-name").textContent');
    assert.match(wurzel, /\(\/\)$/);
    await bild(p.d, 'e2e-start.png');
  });

  test('a dropped folder is scanned and shows the totals du gives', async () => {
    await ablegen(p.d, vorlage);
    await warteAufSeite(p.d, 'laeuft', 5000).catch(() => {});
    const ende = await warteBis(async () => {
      const s = await p.d.executeScript(sichtbar);
      return s !== 'laeuft' && s;
    }, { grenzeMs: 30000 });
    assert.equal(ende, 'ergebnis');
    await warteBis(async () => (await p.d.executeScript('return Z.sicht.length')) > 1);
    const info = await p.d.executeScript('return Z.info');
    assert.equal(info.groesse, duBytes(vorlage));
    assert.equal(info.dateien, dateiAnzahl(vorlage));
    assert.equal(info.info.ziel, vorlage);
    const erwartet = await p.d.executeScript('return [groesse(arguments[0]), zahl(arguments[1])]', duBytes(vorlage), dateiAnzahl(vorlage));
    assert.equal(await p.d.executeScript('return document.getElementById("z-groesse").textContent'), erwartet[0]);
    assert.match(await p.d.executeScript('return document.getElementById("z-details").textContent'), new RegExp('^' + erwartet[1] + ' '));
    assert.equal(await p.d.executeScript('return document.getElementById("kziel").textContent'), vorlage);
  });

  test('names from the disk appear as text, never as markup', async () => {
    const namen = await p.d.executeScript('return Array.from(document.querySelectorAll("#baum .name"), (n) => n.getAttribute("data-voll"))');
    assert.ok(namen.includes('<img src=x onerror=alert(1)>'));
    assert.ok(namen.includes('a$&b.txt'));
    assert.equal(await p.d.executeScript('return document.querySelectorAll("#baum img").length'), 0);
    const titel = await p.d.executeScript('return Array.from(document.querySelectorAll("#baum .name"), (n) => n.title)');
    assert.ok(titel.includes(vorlage + '/a$&b.txt'), JSON.stringify(titel));
    await bild(p.d, 'e2e-ergebnis.png');
  });

  test('the tree shows the children in each of its four orders and opens a folder', async () => {
    const ordnungen = [
      ['name', ['Alpha', 'beta', 'Gamma', '<img src=x onerror=alert(1)>', 'a$&b.txt']],
      ['zeit', ['<img src=x onerror=alert(1)>', 'beta', 'Alpha', 'Gamma', 'a$&b.txt']],
      ['dateien', ['Alpha', 'Gamma', 'beta', '<img src=x onerror=alert(1)>', 'a$&b.txt']],
      ['groesse', ['beta', '<img src=x onerror=alert(1)>', 'Gamma', 'Alpha', 'a$&b.txt']],
    ];
    for (const [sort, erwartet] of ordnungen) {
      await p.d.executeScript('document.querySelector(".sortierer[data-sort=\\"" + arguments[0] + "\\"]").click()', sort);
      const ok = await warteBis(async () => JSON.stringify((await baumNamen(p.d)).slice(1)) === JSON.stringify(erwartet), { grenzeMs: 5000 });
      assert.ok(ok, sort + ': ' + JSON.stringify(await baumNamen(p.d)));
    }
    const i = await p.d.executeScript('return Z.sicht.findIndex((s) => s.zeile && s.zeile.name === "Alpha")');
    await p.d.executeScript('aufZu(arguments[0])', i);
    await warteBis(async () => (await baumNamen(p.d)).length === 9);
    assert.deepEqual((await baumNamen(p.d)).slice(i + 1, i + 4).sort(), ['drei.txt', 'eins.txt', 'zwei.txt']);
  });

  test('a scan of a large tree shows its progress, then the result', async (t) => {
    // A tree of a million entries: the machine's shared one, else one made
    // by the benchmark tool for this run.
    let gross = process.env.QUARN_GROSSER_BAUM || '/tmp/syn/m1';
    if (!existsSync(gross)) {
      const werkzeug = join(dirname(PROGRAMM), 'bench', 'quarn-bench');
      if (!existsSync(werkzeug)) {
        t.skip('no tree of a million entries and no benchmark tool to make one');
        return;
      }
      gross = join(dirname(vorlage), 'gross');
      execFileSync(werkzeug, ['erzeugen', gross, '--eintraege', '1000000'], { stdio: 'ignore' });
      selbstGemacht.push(gross);
    }
    await ablegen(p.d, gross);
    await warteAufSeite(p.d, 'laeuft', 5000);
    const gesehen = await warteBis(async () => {
      const n = await p.d.executeScript('return document.getElementById("l-dateien").textContent');
      return n !== '0' && n;
    }, { grenzeMs: 30000, schrittMs: 20 });
    assert.ok(gesehen, 'no progress shown');
    assert.equal(await p.d.executeScript('return document.getElementById("l-dateien-text").textContent'), 'files found');
    await warteAufSeite(p.d, 'ergebnis', 120000);
    const anzahl = await p.d.executeScript('return zahl(arguments[0])', dateiAnzahl(gross));
    assert.ok((await p.d.executeScript('return document.getElementById("z-details").textContent')).startsWith(anzahl + ' files '));
    const m = await warteBis(() => p.d.executeScript('return intern.messung && intern.messung.ergebnis && intern.messung'), { grenzeMs: 10000 });
    mkdirSync(AUSGABE, { recursive: true });
    writeFileSync(join(AUSGABE, 'e2e-zeiten.txt'),
      `"fertig" to the result page laid out, ${gross} (${anzahl} files): ${m.ergebnisLayout.toFixed(1)} ms; to its next painted frame: ${m.ergebnis.toFixed(1)} ms\n`, { flag: 'a' });
  });

  test('a folder with 100,000 children paints its first rows', async () => {
    const viele = join(dirname(vorlage), 'viele');
    mkdirSync(viele, { recursive: true });
    execFileSync('sh', ['-c', 'cd "$1" && seq 1 100000 | xargs touch', 'sh', viele]);
    await ablegen(p.d, dirname(viele));
    const da = await warteBis(
      () => p.d.executeScript('return Z.info && Z.info.info.ziel === arguments[0] && Z.sicht.some((s) => s.zeile && s.zeile.name === "viele")', dirname(viele)),
      { grenzeMs: 60000 });
    assert.ok(da, 'the scan of the dropped folder never showed its result');
    const ms = await p.d.executeAsyncScript(`
      const fertig = arguments[arguments.length - 1];
      const i = Z.sicht.findIndex((s) => s.zeile && s.zeile.name === "viele");
      const vorher = zuletzt.get("kinder");
      aufZu(i, true).then(() => {
        // When the answer of "kinder" arrived, as the page's call noted it.
        const t0 = zuletzt.get("kinder");
        void document.body.offsetHeight;
        const layout = performance.now() - t0;
        requestAnimationFrame(() => setTimeout(() => fertig({ layout, bild: performance.now() - t0, t0: t0 !== vorher ? t0 : 0 }), 0));
      });`);
    assert.ok(ms.t0 > 0, 'the kinder answer was not seen');
    const n = await p.d.executeScript('return Z.sicht.filter((s) => s.eltern !== -1 && s.zeile && Z.elternVon.get(s.zeile.id) !== 0).length');
    assert.equal(n, 2000);
    assert.equal(await p.d.executeScript('return Z.sicht.find((s) => s.mehr).anzahl'), 98000);
    assert.ok((await p.d.executeScript('return document.querySelectorAll("#baum .zeile").length')) < 100);
    writeFileSync(join(AUSGABE, 'e2e-zeiten.txt'),
      `"kinder" answer (2000 of 100000 children) to the rows laid out: ${ms.layout.toFixed(1)} ms; to the next painted frame: ${ms.bild.toFixed(1)} ms\n`, { flag: 'a' });
  });
});

describe('language and theme from the command line', () => {
  test('--lang de and --theme dark: German texts, dark colours', async () => {
    const p = await starten({ startseite: 'index.html', zuhause: neuesZuhause(), args: ['--lang', 'de', '--theme', 'dark'] });
    try {
      await warteBis(async () => (await p.d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
      assert.equal(await p.d.executeScript('return document.documentElement.lang'), 'de');
      assert.equal(await p.d.executeScript('return document.getElementById("ordner-waehlen").textContent'), 'Ordner wählen …');
      assert.equal(await p.d.executeScript('return getComputedStyle(document.documentElement).getPropertyValue("--grund").trim()'), '#0d1118');
      await bild(p.d, 'e2e-start-dunkel.png');
    } finally {
      await p.ende();
    }
  });
  test('--lang en and --theme light', async () => {
    const p = await starten({ startseite: 'index.html', zuhause: neuesZuhause(), args: ['--lang', 'en', '--theme', 'light'] });
    try {
      await warteBis(async () => (await p.d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
      assert.equal(await p.d.executeScript('return document.documentElement.lang'), 'en');
      assert.equal(await p.d.executeScript('return document.getElementById("ordner-waehlen").textContent'), 'Choose a folder …');
      assert.equal(await p.d.executeScript('return getComputedStyle(document.documentElement).getPropertyValue("--grund").trim()'), '#f3ede2');
    } finally {
      await p.ende();
    }
  });
});
