// Measures the treemap in the real program, prints the figures, asserts
// nothing. Run under Xvfb with a screen of at least 1920 x 1080:
//   xvfb-run -a -s "-screen 0 1920x1080x24" node tests/e2e/kachel-messen.mjs [TREE]
// TREE is a folder to scan (default: a tree of a million entries made by
// quarn-bench in the temp folder and removed afterwards). In a window of
// 1920 x 1080:
// 1. the kacheln answer -> the painted canvas (drawing, gold frame, next frame);
// 2. one hover frame: the pointer moved over the map (hit test, tooltip place);
// 3. a focus change in the tree: the gold frame over the saved picture;
// 4. a window resize request -> the map painted for the new size (includes
//    the page's 120 ms wait for the last size change).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { mitSeite, neuesZuhause, PROGRAMM, rufe, starten, warteBis } from './hilfe.mjs';

const AUSGABE = process.env.QUARN_TESTAUSGABE || join(dirname(PROGRAMM), 'testausgabe', 'seite');
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const zeile = (a) => `median ${median(a).toFixed(1)} ms (runs: ${a.map((x) => x.toFixed(1)).join(', ')})`;

let baum = process.argv[2];
let weg = null;
if (!baum) {
  weg = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'quarn-kachel-messen-'));
  baum = join(weg, 'm1');
  execFileSync(join(dirname(PROGRAMM), 'bench', 'quarn-bench'), ['erzeugen', baum, '--eintraege', '1000000'], { stdio: 'ignore' });
}
if (!existsSync(baum)) throw new Error('no tree at ' + baum);

const p = await starten({ startseite: 'index.html', zuhause: neuesZuhause(), args: ['--lang', 'en', '--theme', 'light'] });
try {
  const d = await mitSeite(p.d);
  await p.d.manage().window().setRect({ x: 0, y: 0, width: 1920, height: 1080 });
  await warteBis(async () => (await d.executeScript('return document.querySelectorAll(".laufwerk").length')) > 0);
  const uri = 'file://' + baum.split('/').map(encodeURIComponent).join('/');
  await rufe(d, 'test:ablage', { uriliste: uri + '\r\n' });
  const da = await warteBis(() => d.executeScript('return !!(Z.kacheln && Z.info && Z.info.info.ziel === arguments[0])', baum), { grenzeMs: 180000 });
  if (!da) throw new Error('the result never showed');
  const fenster = await d.executeScript('return [window.innerWidth, window.innerHeight, window.devicePixelRatio]');

  // 1. answer -> painted, and the request -> answer for comparison.
  const zeichnen = [];
  const antwort = [];
  let anzahl = 0;
  for (let i = 0; i < 7; i++) {
    const r = await d.executeAsyncScript(`
      const fertig = arguments[arguments.length - 1];
      const t0 = performance.now();
      kachelnLaden().then(() => {
        const ta = zuletzt.get("kacheln");
        void document.body.offsetHeight;
        requestAnimationFrame(() => setTimeout(() => fertig({ bild: performance.now() - ta, antwort: ta - t0, n: Z.kacheln.kacheln.length }), 0));
      });`);
    zeichnen.push(r.bild);
    antwort.push(r.antwort);
    anzahl = r.n;
  }

  // 2. hover frames over the map, each move followed by its frame.
  const schweben = await d.executeAsyncScript(`
    const fertig = arguments[arguments.length - 1];
    const c = document.getElementById("kachel-bild");
    const r = c.getBoundingClientRect();
    const zeiten = [];
    let i = 0;
    const schritt = () => {
      const x = r.left + ((i * 97) % r.width), y = r.top + ((i * 61) % r.height);
      const t0 = performance.now();
      c.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: x, clientY: y }));
      void document.body.offsetHeight;
      zeiten.push(performance.now() - t0);
      if (++i < 200) requestAnimationFrame(schritt);
      else fertig(zeiten);
    };
    requestAnimationFrame(schritt);`);

  // 3. focus changes in the tree: the frame over the saved picture.
  const fokus = await d.executeScript(`
    const zeiten = [];
    for (let i = 0; i < 30; i++) {
      const t0 = performance.now();
      fokusSetzen(i % Math.min(Z.sicht.length, 8));
      zeiten.push(performance.now() - t0);
    }
    return zeiten;`);

  // The picture in both themes, for a look.
  mkdirSync(AUSGABE, { recursive: true });
  writeFileSync(join(AUSGABE, 'messen-kacheln-hell.png'), await d.takeScreenshot(), 'base64');
  await d.executeScript('document.documentElement.setAttribute("data-theme", "dark"); melden("thema")');
  writeFileSync(join(AUSGABE, 'messen-kacheln-dunkel.png'), await d.takeScreenshot(), 'base64');
  await d.executeScript('document.documentElement.setAttribute("data-theme", "light"); melden("thema")');

  // 4. resize request -> painted map for the new size.
  const groesse = [];
  const rects = [[1600, 900], [1920, 1080], [1600, 900], [1920, 1080], [1700, 1000]];
  for (const [w, h] of rects) {
    await d.executeScript(`
      window.__messung = { start: 0, fertig: 0, alt: Z.kacheln };
      const o = new ResizeObserver(() => { if (!window.__messung.start) window.__messung.start = performance.now(); o.disconnect(); });
      o.observe(document.getElementById("ergebnis"));
      const pruefen = () => {
        if (Z.kacheln !== window.__messung.alt) requestAnimationFrame(() => setTimeout(() => { window.__messung.fertig = performance.now(); }, 0));
        else requestAnimationFrame(pruefen);
      };
      requestAnimationFrame(pruefen);`);
    const t0 = Date.now();
    await p.d.manage().window().setRect({ width: w, height: h });
    const m = await warteBis(() => d.executeScript('return window.__messung.fertig && window.__messung'), { grenzeMs: 10000, schrittMs: 10 });
    if (!m) throw new Error('no new map after the resize to ' + w + 'x' + h);
    // From the request (the node side) is coarse; from the page's first
    // notice of the new size is exact.
    groesse.push({ seite: m.fertig - m.start, gesamt: Date.now() - t0 });
  }

  console.log(`tree: ${baum}; window ${fenster[0]}x${fenster[1]} CSS pixels at ratio ${fenster[2]}; ${anzahl} tiles`);
  console.log(`kacheln request -> answer (back end, bridge, JSON): ${zeile(antwort)}`);
  console.log(`kacheln answer -> painted canvas: ${zeile(zeichnen)}`);
  console.log(`hover frame (mousemove handler and layout, 200 moves): median ${median(schweben).toFixed(2)} ms, max ${Math.max(...schweben).toFixed(2)} ms`);
  console.log(`tree focus change with the gold frame: median ${median(fokus).toFixed(2)} ms, max ${Math.max(...fokus).toFixed(2)} ms`);
  console.log(`window resize: page's first notice -> painted map: ${zeile(groesse.map((g) => g.seite))}`);
  console.log(`window resize: WebDriver request -> painted map seen (polled every 10 ms): ${zeile(groesse.map((g) => g.gesamt))}`);
} finally {
  await p.ende();
  if (weg) rmSync(weg, { recursive: true, force: true });
}
