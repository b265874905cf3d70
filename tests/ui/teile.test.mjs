// The page's modules and the registry of its parts: every module but the
// entry loads without a document, a call to a part that no module registered
// fails loudly, and every part the page calls or shows as a tab is there.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { anmelden, angemeldet, melden, teil } from "../../ui/basis/teile.mjs";

const UI = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../ui");
const MODULE = fs.readdirSync(UI, { recursive: true }).filter((f) => f.endsWith(".mjs")).sort();

test("every module but the entry loads without a document and says first what it holds", async () => {
  assert.equal(typeof globalThis.document, "undefined");
  for (const m of MODULE) {
    const text = fs.readFileSync(path.join(UI, m), "utf8");
    assert.match(text, /^\/\/ \S/, m + " does not start with a comment");
    if (m !== "haupt.mjs") await import(pathToFileURL(path.join(UI, m)).href);
  }
});

test("the registry: a missing part throws with its name, a name is taken once, news reach the parts that take them", () => {
  assert.throws(() => teil("gibt-es-nicht"), /part gibt-es-nicht is not loaded/);
  const gehoert = [];
  anmelden("probe-a", { probe: (...a) => gehoert.push(["a", ...a]) });
  anmelden("probe-b", {
    probe() {
      throw new Error("b kaputt");
    },
  });
  const c = anmelden("probe-c", { probe: (...a) => gehoert.push(["c", ...a]) });
  assert.throws(() => anmelden("probe-a", {}), /registered twice/);
  // A news only the probes take (the page's own parts are loaded here too).
  // One part's failure reaches the caller, but only after the others heard it.
  assert.throws(() => melden("probe", 1, 2), /b kaputt/);
  assert.deepEqual(gehoert.slice(-2), [["a", 1, 2], ["c", 1, 2]]);
  melden("nicht-vorgesehen");
  assert.ok(angemeldet("probe-c"));
  assert.equal(teil("probe-c"), c);
});

// Every tab of the tab bar and every part the modules call by name must be
// registered by some module.
const html = fs.readFileSync(path.join(UI, "index.html"), "utf8");
const gerufen = new Set(Array.from(html.matchAll(/data-reiter="([^"]+)"/g), (m) => m[1]));
for (const m of MODULE) for (const x of fs.readFileSync(path.join(UI, m), "utf8").matchAll(/\bteil\("([^"]+)"\)/g)) gerufen.add(x[1]);
for (const name of [...gerufen].sort()) {
  test("the part " + name + " is registered by its module", async () => {
    for (const m of MODULE) if (m !== "haupt.mjs") await import(pathToFileURL(path.join(UI, m)).href);
    assert.ok(angemeldet(name), "no module registers " + name);
  });
}
