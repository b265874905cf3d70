// The error codes of the back end (src/kern/fehlercodes.hpp) against the
// page's "fehler." texts, both ways. The page's texts are taken from whichever
// of its scripts hold them when the test runs (ES modules under ui/, or a
// classic script), by loading those scripts, not by reading their text.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";

const require = createRequire(import.meta.url);
const WURZEL = path.join(path.dirname(fileURLToPath(import.meta.url)), "../..");
const UI = path.join(WURZEL, "ui");
const SRC = path.join(WURZEL, "src");
// The general text that carries any other rejection as {grund}.
const ALLGEMEIN = new Set(["fehler.allgemein"]);
const SPRACHEN = ["de", "en"];
const CODEFORM = /^[a-z]+(_[a-z]+)*$/;
// A text's definition in a table: "fehler.code": …
const DEFINITION = /"(fehler\.[a-z_]+)"\s*:/;

function dateien(ordner, endungen) {
  const z = [];
  for (const e of fs.readdirSync(ordner, { withFileTypes: true })) {
    const p = path.join(ordner, e.name);
    if (e.isDirectory()) z.push(...dateien(p, endungen));
    else if (endungen.some((x) => e.name.endsWith(x))) z.push(p);
  }
  return z.sort();
}

// The codes as the C++ table defines them.
function cppCodes() {
  const text = fs.readFileSync(path.join(SRC, "kern/fehlercodes.hpp"), "utf8");
  const tabelle = text.match(/FEHLERCODES\[\]\s*=\s*\{([\s\S]*?)\n\};/);
  assert.ok(tabelle, "FEHLERCODES not found in src/kern/fehlercodes.hpp");
  const codes = Array.from(tabelle[1].matchAll(/\{\s*"([^"]*)"\s*,/g), (m) => m[1]);
  assert.ok(codes.length > 0, "no rows read from FEHLERCODES");
  return codes;
}

// A text table is an object with an object of texts per language.
function istTextTabelle(w) {
  return (
    w !== null &&
    typeof w === "object" &&
    SPRACHEN.every((s) => w[s] && typeof w[s] === "object" && !Array.isArray(w[s])) &&
    SPRACHEN.every((s) => Object.values(w[s]).every((v) => typeof v === "string"))
  );
}

// Per language, the "fehler." keys of every text table the page's scripts
// export, and the files they came from.
async function seitenTexte() {
  const schluessel = Object.fromEntries(SPRACHEN.map((s) => [s, new Map()]));
  // Only the scripts that define such texts are loaded: the others may
  // reach for the document when they load.
  const quellen = dateien(UI, [".js", ".mjs"]).filter((f) => DEFINITION.test(fs.readFileSync(f, "utf8")));
  assert.ok(quellen.length > 0, "no script of the page holds a fehler. text");
  const geladen = [];
  for (const datei of quellen) {
    let modul;
    try {
      modul = datei.endsWith(".mjs") ? await import(pathToFileURL(datei).href) : require(datei);
    } catch (e) {
      assert.fail(`${path.relative(WURZEL, datei)} holds fehler. texts but does not load in node: ${e}`);
    }
    const werte = [modul, ...Object.values(modul || {})];
    if (modul && modul.default) werte.push(modul.default, ...Object.values(modul.default));
    for (const w of werte) {
      if (!istTextTabelle(w)) continue;
      for (const s of SPRACHEN)
        for (const [k, v] of Object.entries(w[s])) if (k.startsWith("fehler.")) schluessel[s].set(k, v);
    }
    geladen.push(datei);
  }
  // Every key written in a script reached a loaded table: none hides in a
  // table the test could not see. Which language lacks one, the tests say.
  for (const datei of geladen)
    for (const m of fs.readFileSync(datei, "utf8").matchAll(new RegExp(DEFINITION, "g")))
      assert.ok(
        SPRACHEN.some((s) => schluessel[s].has(m[1])),
        `${m[1]} in ${path.relative(WURZEL, datei)} is in no exported text table`
      );
  return schluessel;
}

test("the C++ table: codes of the answer form, each once", () => {
  const codes = cppCodes();
  for (const c of codes) assert.match(c, CODEFORM, c);
  assert.equal(new Set(codes).size, codes.length, "a code is listed twice");
});

test("every code that can reach the page has a text in German and in English", async () => {
  const texte = await seitenTexte();
  for (const code of cppCodes())
    for (const s of SPRACHEN) {
      const text = texte[s].get("fehler." + code);
      assert.ok(text && text.trim().length > 0, `no ${s} text for the code "${code}" (key fehler.${code})`);
    }
});

test("every fehler. text of the page but the general one is a code", async () => {
  const codes = new Set(cppCodes());
  const texte = await seitenTexte();
  for (const s of SPRACHEN) {
    for (const k of ALLGEMEIN) assert.ok(texte[s].has(k), `the general text ${k} is missing in ${s}`);
    for (const k of texte[s].keys())
      if (!ALLGEMEIN.has(k)) assert.ok(codes.has(k.slice("fehler.".length)), `${s} ${k} answers no code`);
  }
});

// The table is the one definition; a code written out where an error is
// answered must still be one of it. `fehlercode("…")` is checked by the
// compiler; this catches the codes written as plain texts.
test("every code the sources answer as a plain text is in the table", () => {
  const codes = new Set(cppCodes());
  const aufruf = /\b(?:fehlschlag|fehler|fehlercode|mit_ursache|stoeren|ende_json)\(\s*(?:std::string\(\s*)?"([^"]*)"/g;
  const fremd = [];
  for (const datei of dateien(SRC, [".cpp", ".hpp"])) {
    // The fast mode's own failure texts stay inside it: the scan worker
    // turns them into its notes, never into an error the page is sent.
    if (/[\\/]mft[\\/]|[\\/]ntfs\.cpp$/.test(datei)) continue;
    const text = fs.readFileSync(datei, "utf8");
    for (const m of text.matchAll(aufruf)) {
      // A code alone, or a code before its cause ("intern: " + …);
      // sentences (the shell's refusals) are no codes.
      const vorn = m[1].match(/^([a-z]+(?:_[a-z]+)*): /);
      const code = CODEFORM.test(m[1]) ? m[1] : vorn ? vorn[1] : null;
      if (code !== null && !codes.has(code)) fremd.push(`${path.relative(WURZEL, datei)}: "${m[1]}"`);
    }
  }
  assert.deepEqual(fremd, [], "codes answered but not in FEHLERCODES");
});
