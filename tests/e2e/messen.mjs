// Measures the shell, prints the figures, asserts nothing. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node tests/e2e/messen.mjs
// 1. process start -> window mapped (the test page asks to be shown at once),
//    polled with xwininfo every few milliseconds, without WebDriver;
// 2. one command round trip page -> native -> page, small and 5 MB answers,
//    timed inside the page with performance.now().
import { spawn, execFileSync } from 'node:child_process';
import { PROGRAMM, TESTSEITEN, neuesZuhause, starten } from './hilfe.mjs';

const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

function sichtbar() {
  try {
    return /IsViewable/.test(execFileSync('xwininfo', ['-name', 'Quarn'], { stdio: ['ignore', 'pipe', 'ignore'] }).toString());
  } catch {
    return false;
  }
}

async function startzeit() {
  const z = neuesZuhause();
  const t0 = process.hrtime.bigint();
  const p = spawn(PROGRAMM, [], {
    stdio: 'ignore',
    env: { ...process.env, ...z.env, GSETTINGS_BACKEND: 'memory', QUARN_AUTOMATISIERUNG: '1', QUARN_TESTSEITEN: TESTSEITEN, QUARN_STARTSEITE: 'e2e.html' },
  });
  while (!sichtbar()) await new Promise((r) => setTimeout(r, 2));
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  p.kill('SIGKILL');
  await new Promise((r) => p.once('exit', r));
  return ms;
}

const starts = [];
for (let i = 0; i < 7; i++) starts.push(await startzeit());
console.log(`start -> window shown: median ${median(starts).toFixed(0)} ms (runs: ${starts.map((x) => x.toFixed(0)).join(', ')})`);

const p = await starten();
try {
  const r = await p.d.executeAsyncScript(`
    const fertig = arguments[arguments.length - 1];
    const q = window.__QUARN__;
    (async () => {
      for (let i = 0; i < 50; i++) await q.rufe('test:echo', { i });
      // performance.now() is coarse here: time blocks of 200 calls.
      const klein = [];
      for (let b = 0; b < 5; b++) { const t = performance.now(); for (let i = 0; i < 200; i++) await q.rufe('test:echo', { i }); klein.push((performance.now() - t) / 200); }
      const gross = [];
      for (let i = 0; i < 7; i++) { const t = performance.now(); const v = await q.rufe('test:gross', { bytes: 5 * 1024 * 1024 }); gross.push(performance.now() - t); if (v.length !== 5 * 1024 * 1024) throw 'kurz'; }
      const parse = [];
      const s = JSON.stringify(JSON.stringify('a'.repeat(5 * 1024 * 1024)));
      for (let i = 0; i < 7; i++) { const t = performance.now(); JSON.parse(JSON.parse(s)); parse.push(performance.now() - t); }
      const parallel = performance.now();
      await Promise.all(Array.from({ length: 1000 }, (_, i) => q.rufe('test:echo', { i })));
      return { klein, gross, parse, parallel: performance.now() - parallel };
    })().then(fertig, (e) => fertig({ fehler: String(e) }));`);
  const m = (a) => median(a).toFixed(3);
  console.log(`round trip, small answer: median ${m(r.klein)} ms per call (5 blocks of 200 sequential calls)`);
  console.log(`1000 calls at once: ${r.parallel.toFixed(1)} ms in all`);
  console.log(`round trip, 5 MB answer: median ${m(r.gross)} ms (runs: ${r.gross.map((x) => x.toFixed(1)).join(', ')})`);
  console.log(`  of which the page's own two JSON.parse of 5 MB: median ${m(r.parse)} ms`);
} finally {
  await p.ende();
}
