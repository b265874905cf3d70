// Process entry: the helper switch and a start without a display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { neuesZuhause, PROGRAMM } from './hilfe.mjs';

function laufen(args, env = {}) {
  const ohneAnzeige = { ...process.env, ...neuesZuhause().env, ...env };
  delete ohneAnzeige.DISPLAY;
  delete ohneAnzeige.WAYLAND_DISPLAY;
  return spawnSync(PROGRAMM, args, { env: ohneAnzeige, encoding: 'utf8', timeout: 30000 });
}

test('--mft-helfer as the first argument builds no shell and ends refused (2)', () => {
  // Without a display a shell start would fail with 101: 2 proves none was tried.
  for (const args of [['--mft-helfer'], ['--mft-helfer', 'C', '/tmp/x.bin']]) {
    const r = laufen(args);
    assert.equal(r.status, 2, `${args.join(' ')}: ${r.stderr}`);
    assert.doesNotMatch(r.stderr, /startet nicht/);
  }
});

test('the switch in another case or after another argument starts the normal program', () => {
  for (const args of [['--MFT-HELFER'], ['--theme', 'dark', '--mft-helfer'], ['--mft-helfer=1']]) {
    const r = laufen(args);
    assert.equal(r.status, 101, `${args.join(' ')} did not try to open a window`);
  }
});

test('a start without a display says so and exits with 101', () => {
  const r = laufen([]);
  assert.equal(r.status, 101);
  assert.match(r.stderr, /^Quarn startet nicht: .+/m);
});
