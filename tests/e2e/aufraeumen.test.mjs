// The clean-up page on the real program, without a scan, with a home, a
// trash, a temp folder and a Downloads folder of its own: the cards with
// their sizes, the temp clean-up moving old entries into the trash and
// naming what stayed, and "Downloads durchsehen" opening the largest files.
// Emptying the trash is not run here: it empties every trash folder of this
// user on every mount of the machine, not only the private home's.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { mitSeite, neuesZuhause, starten, warteBis } from './hilfe.mjs';

const sichtbar = 'return SEITEN.find((s) => !document.getElementById(s).classList.contains("versteckt"))';
const ALT = Date.now() / 1000 - 3 * 86400;

function datei(p, groesse, alt = false) {
  mkdirSync(dirname(p), { recursive: true });
  writeFileSync(p, Buffer.alloc(groesse, 7));
  if (alt) utimesSync(p, ALT, ALT);
}

const karten = (d, raster) =>
  d.executeScript(
    `return Array.from(document.querySelectorAll("#" + arguments[0] + " .karte"), (k) => ({
       art: k.dataset.art, titel: k.querySelector("h3").textContent,
       wert: (k.querySelector(".karte-wert") || {}).textContent || "", text: k.querySelector("p").textContent,
       knoepfe: Array.from(k.querySelectorAll("button"), (b) => b.dataset.aktion) }))`,
    raster,
  );
const meldung = (d) =>
  d.executeScript('const m = document.getElementById("meldung"); return m.classList.contains("versteckt") ? "" : m.textContent');

describe('the clean-up page on the real program', () => {
  let p;
  let zuhause;
  let temp;
  let dl;
  let sock;
  before(async () => {
    zuhause = neuesZuhause();
    temp = join(zuhause.basis, 'temp');
    dl = join(zuhause.env.HOME, 'Dl');
    datei(join(temp, 'alt.log'), 3000, true);
    datei(join(temp, 'alter-ordner/x'), 2000, true);
    utimesSync(join(temp, 'alter-ordner'), ALT, ALT);
    datei(join(temp, 'jung.log'), 10);
    datei(join(dl, 'grosses.iso'), 400000);
    datei(join(dl, 'klein/brief.txt'), 500);
    writeFileSync(join(zuhause.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Dl"\n');
    // A socket held by a program keeps its old folder in place.
    mkdirSync(join(temp, 'mit-socket'));
    sock = createServer();
    await new Promise((ja) => sock.listen(join(temp, 'mit-socket/s'), ja));
    utimesSync(join(temp, 'mit-socket/s'), ALT, ALT);
    utimesSync(join(temp, 'mit-socket'), ALT, ALT);
    // Something in the trash already, put there the desktop's way.
    datei(join(zuhause.basis, 'schon-weg.bin'), 1234);
    execFileSync('gio', ['trash', join(zuhause.basis, 'schon-weg.bin')], { env: { ...process.env, ...zuhause.env } });
    p = await starten({ startseite: 'index.html', zuhause, args: ['--lang', 'de'], env: { TMPDIR: temp } });
    p.d = await mitSeite(p.d);
    await warteBis(async () => (await p.d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
  });
  after(async () => {
    if (p) await p.ende();
    if (sock) sock.close();
  });

  test('without a scan: the trash, temp and Downloads cards with their sizes, no Windows card', async () => {
    await p.d.executeScript('document.getElementById("nur-aufraeumen").click()');
    assert.equal(await p.d.executeScript(sichtbar), 'nur-auf');
    const k = await warteBis(async () => {
      const liste = await karten(p.d, 'nur-auf-raster');
      return liste.length > 0 && liste;
    }, { grenzeMs: 20000 });
    assert.deepEqual(k.map((x) => x.art), ['pk', 'temp', 'dl']);
    assert.equal(k[0].wert, '1,21 KB');
    assert.match(k[0].text, /^1 Einträge\./);
    assert.deepEqual(k[0].knoepfe, ['pk']);
    assert.equal(k[1].wert, '4,89 KB');
    assert.match(k[1].text, /4,88 KB davon hat seit einem Tag niemand angefasst/);
    assert.deepEqual(k[1].knoepfe, ['temp', 'temp-oeffnen']);
    assert.equal(k[2].wert, '391 KB');
    assert.match(k[2].text, /^2 Dateien\./);
  });

  test('the temp clean-up moves the old entries into the trash and names what stayed', async () => {
    await p.d.executeScript('document.querySelector("#nur-auf-raster button[data-aktion=temp]").click()');
    await warteBis(() => p.d.executeScript('return !document.getElementById("schleier").classList.contains("versteckt")'));
    assert.equal(await p.d.executeScript('return document.getElementById("dlg-titel").textContent'), 'Alte temporäre Dateien entfernen?');
    await p.d.executeScript('document.getElementById("dlg-ja").click()');
    const m = await warteBis(async () => {
      const t = await meldung(p.d);
      return t.includes('temporäre Dateien') && t;
    }, { grenzeMs: 20000 });
    assert.equal(m, '4,88 KB temporäre Dateien liegen jetzt im Papierkorb. 1 sind gerade in Benutzung und bleiben.');
    assert.ok(!existsSync(join(temp, 'alt.log')));
    assert.ok(!existsSync(join(temp, 'alter-ordner')));
    assert.ok(existsSync(join(temp, 'jung.log')));
    assert.ok(existsSync(join(temp, 'mit-socket/s')));
    const liste = execFileSync('trash-list', { env: { ...process.env, ...zuhause.env } }).toString();
    for (const name of ['alt.log', 'alter-ordner', 'schon-weg.bin']) assert.ok(liste.includes(name), liste);
    // The cards are built again from a fresh measurement.
    const k = await warteBis(async () => {
      const liste2 = await karten(p.d, 'nur-auf-raster');
      return liste2.length > 0 && liste2[0].text.startsWith('3 ') && liste2;
    }, { grenzeMs: 20000 });
    assert.deepEqual(k[1].knoepfe, ['temp', 'temp-oeffnen']); // the folder with the socket is still old
  });

  test('"Downloads durchsehen" scans the Downloads folder and opens the largest files', async () => {
    await p.d.executeScript('document.querySelector("#nur-auf-raster button[data-aktion=dl]").click()');
    const s = await warteBis(async () => {
      const seite = await p.d.executeScript(sichtbar);
      return seite === 'ergebnis' && seite;
    }, { grenzeMs: 30000 });
    assert.equal(s, 'ergebnis');
    assert.equal(await p.d.executeScript('return Z.reiter'), 'dateien');
    assert.equal(await p.d.executeScript('return Z.ziel.ziel'), dl);
    const erste = await warteBis(async () =>
      p.d.executeScript('const z = document.querySelector("#p-dateien .zeile .name"); return z && z.getAttribute("data-voll")'),
    );
    assert.equal(erste, 'grosses.iso');
  });
});
