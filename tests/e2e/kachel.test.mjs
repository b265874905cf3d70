// The treemap of the real program: the tiles of a scanned fixture, a click
// on a file's tile selects its row, a double click on a folder's tile makes
// it the root with breadcrumbs back, and names that are markup stay text in
// the tooltip and the breadcrumbs. Screenshots go to the build folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { mitSeite, neuesZuhause, PROGRAMM, rufe, starten, warteBis } from './hilfe.mjs';

const AUSGABE = process.env.QUARN_TESTAUSGABE || join(dirname(PROGRAMM), 'testausgabe', 'seite');
const MARKUP = '<img src=x onerror=alert(1)>';

// A folder of videos, a folder whose name is markup, and beside them a
// picture; a file with the markup name lies in the picture folder.
function vorlageBauen(basis) {
  const f = join(basis, 'kachelvorlage');
  const dateien = [
    ['Filme/lang.mkv', 400000],
    ['Filme/kurz.mp4', 150000],
    [MARKUP + '/inhalt.txt', 120000],
    [MARKUP + '/zweite.txt', 60000],
    ['Bilder/' + MARKUP, 200000],
    ['Bilder/foto.jpg', 90000],
    ['einzeln.zip', 100000],
  ];
  for (const [name, groesse] of dateien) {
    const p = join(f, name);
    mkdirSync(dirname(p), { recursive: true });
    writeFileSync(p, Buffer.alloc(groesse, 1));
  }
  return f;
}

async function bild(d, name) {
  mkdirSync(AUSGABE, { recursive: true });
  writeFileSync(join(AUSGABE, name), await d.takeScreenshot(), 'base64');
}

describe('the treemap of the real program', () => {
  let p;
  let d;
  let vorlage;
  before(async () => {
    const zuhause = neuesZuhause();
    vorlage = vorlageBauen(zuhause.basis);
    p = await starten({ startseite: 'index.html', zuhause, args: ['--lang', 'en', '--theme', 'light'] });
    d = await mitSeite(p.d);
    await warteBis(async () => (await d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
    const uri = 'file://' + vorlage.split('/').map(encodeURIComponent).join('/');
    const r = await rufe(d, 'test:ablage', { uriliste: uri + '\r\n' });
    assert.equal(r.ok, true, JSON.stringify(r));
    const da = await warteBis(() => d.executeScript('return !!(Z.kacheln && Z.info && Z.info.info.ziel === arguments[0] && document.getElementById("krumen").textContent)', vorlage), { grenzeMs: 30000 });
    assert.ok(da, 'the treemap of the fixture never showed');
  });
  after(async () => {
    if (p) await p.ende();
  });

  // The tile of a named file: {k, x, y} with the point 55 % along its
  // diagonal, where the domed gradient leaves the kind's colour clear.
  const kachelVon = (name) =>
    d.executeScript(
      `const k = Z.kacheln.kacheln.find((t) => !t.ordner && !t.rest && Z.kacheln.namen[t.id] === arguments[0]);
       return k ? { k, x: k.x + 0.55 * k.w, y: k.y + 0.55 * k.h } : null;`, name);

  // A real pointer at a point of the canvas (CSS pixels from its top left).
  async function zeiger(x, y, was) {
    const leinwand = await d.roh.findElement({ id: 'kachel-bild' });
    const r = await d.executeScript('const r = document.getElementById("kachel-bild").getBoundingClientRect(); return [r.width, r.height];');
    const a = d.roh.actions({ async: true }).move({ origin: leinwand, x: Math.round(x - r[0] / 2), y: Math.round(y - r[1] / 2) });
    if (was === 'klick') await a.click().perform();
    else if (was === 'doppel') await a.doubleClick().perform();
    else await a.perform();
  }

  test('after the scan the map shows the tiles of the fixture in their kinds\' colours', async () => {
    const namen = await d.executeScript('return Object.values(Z.kacheln.namen).sort()');
    for (const n of ['Bilder', 'Filme', MARKUP, 'lang.mkv']) assert.ok(namen.includes(n), n + ' in ' + JSON.stringify(namen));
    const video = await kachelVon('lang.mkv');
    const farbe = await d.executeScript(
      'const r = window.devicePixelRatio || 1; return Array.from(document.getElementById("kachel-bild").getContext("2d").getImageData(Math.floor(arguments[0] * r), Math.floor(arguments[1] * r), 1, 1).data).slice(0, 3);',
      video.x, video.y);
    assert.deepEqual(farbe.map((v, i) => Math.abs(v - [0xb8, 0x87, 0x3a][i]) <= 2), [true, true, true], JSON.stringify(farbe));
    assert.equal(await d.executeScript('return document.getElementById("krumen").textContent'), vorlage);
    await bild(d, 'e2e-kacheln.png');
  });

  test("a click on a file's tile selects its row in the tree", async () => {
    const t = await kachelVon('lang.mkv');
    await zeiger(t.x, t.y, 'klick');
    const ok = await warteBis(() => d.executeScript('return Z.wahl.ordner.size === 1 && Z.wahl.ordner.has(arguments[0])', t.k.id), { grenzeMs: 5000 });
    assert.ok(ok, 'the file was not selected');
    assert.equal(await d.executeScript('return document.querySelector("#baum .zeile.gewaehlt .name").getAttribute("data-voll")'), 'lang.mkv');
  });

  test('names that are markup stay text in the tooltip and the breadcrumbs', async () => {
    const t = await kachelVon(MARKUP);
    assert.ok(t, 'no tile named as markup');
    await zeiger(t.x, t.y);
    const gezeigt = await warteBis(() => d.executeScript('return !document.getElementById("kachel-tipp").classList.contains("versteckt") && document.querySelector("#kachel-tipp b").textContent'), { grenzeMs: 5000 });
    assert.equal(gezeigt, MARKUP);
    assert.equal(await d.executeScript('return document.querySelectorAll("#kachel-tipp img, #krumen img").length'), 0);
    // The markup-named folder as the root: its name in the breadcrumbs.
    const ordner = await d.executeScript('return Z.kacheln.kacheln.find((k) => k.ordner && Z.kacheln.namen[k.id] === arguments[0])', MARKUP);
    await zeiger(ordner.x + ordner.w / 2, ordner.y + 8, 'doppel');
    const krumen = await warteBis(() => d.executeScript('return Z.kachelWurzel === arguments[0] && document.getElementById("krumen").textContent', ordner.id), { grenzeMs: 5000 });
    assert.equal(krumen, vorlage + ' › ' + MARKUP);
    assert.equal(await d.executeScript('return document.querySelectorAll("#krumen img").length'), 0);
    await bild(d, 'e2e-kacheln-markup.png');
    await d.executeScript('document.querySelector("#krumen .krume").click()');
    assert.ok(await warteBis(() => d.executeScript('return Z.kachelWurzel === 0 && document.getElementById("krumen").textContent === arguments[0]', vorlage)));
  });

  test('a double click on a folder tile makes it the root, and the breadcrumbs show the way back', async () => {
    const filme = await d.executeScript('return Z.kacheln.kacheln.find((k) => k.ordner && Z.kacheln.namen[k.id] === "Filme")');
    // On its name strip: below it lie the tiles of its files.
    await zeiger(filme.x + filme.w / 2, filme.y + 8, 'doppel');
    const krumen = await warteBis(() => d.executeScript('return Z.kachelWurzel === arguments[0] && Z.kacheln.id === arguments[0] && document.getElementById("krumen").textContent', filme.id), { grenzeMs: 5000 });
    assert.equal(krumen, vorlage + ' › Filme');
    // Laid out for the new root: its two files fill the whole area.
    const namen = await d.executeScript('return Z.kacheln.kacheln.map((k) => Z.kacheln.namen[k.id]).sort()');
    assert.deepEqual(namen, ['kurz.mp4', 'lang.mkv']);
    await bild(d, 'e2e-kacheln-filme.png');
    await d.executeScript('document.querySelector("#krumen .krume").click()');
    assert.ok(await warteBis(() => d.executeScript('return Z.kachelWurzel === 0 && Z.kacheln.id === 0')));
  });
});
