// Texts: both languages complete, lookup, placeholders, escaping.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { T, T_LINUX, esc, plattformSetzen, spracheSetzen, t } from "../../ui/basis/texte.mjs";
import { grundText, schutzText } from "../../ui/basis/formate.mjs";

const UI = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../ui");
// Every module of the page, as text.
const skripte = () =>
  fs
    .readdirSync(UI, { recursive: true })
    .filter((f) => f.endsWith(".mjs"))
    .sort()
    .map((f) => fs.readFileSync(path.join(UI, f), "utf8"))
    .join("\n");

test("both languages hold the same 184 keys, none empty", () => {
  const de = Object.keys(T.de).sort();
  const en = Object.keys(T.en).sort();
  assert.equal(de.length, 184);
  assert.deepEqual(en, de);
  for (const k of de) {
    assert.ok(T.de[k].length > 0, "de " + k);
    assert.ok(T.en[k].length > 0, "en " + k);
  }
  // Placeholders agree between the languages.
  const platz = (s) => (s.match(/\{[a-z_]+\}/gi) || []).sort().join();
  for (const k of de) assert.equal(platz(T.en[k]), platz(T.de[k]), k);
});

test("the Linux wording overrides only existing keys, in both languages", () => {
  assert.deepEqual(Object.keys(T_LINUX.en).sort(), Object.keys(T_LINUX.de).sort());
  for (const k of Object.keys(T_LINUX.de)) assert.ok(k in T.de, k);
  plattformSetzen("linux", "/");
  spracheSetzen("de");
  assert.equal(t("lw.system"), "Systemlaufwerk");
  plattformSetzen("windows", "\\");
  assert.equal(t("lw.system"), "Windows-Laufwerk");
});

test("on Linux no English text the page shows there speaks of the Recycle Bin or of Explorer", () => {
  // The cards about Windows' own places are not shown on Linux.
  const nurWindows = /^auf\.(ruhe|alt|win)/;
  spracheSetzen("en");
  plattformSetzen("linux", "/");
  try {
    for (const k of Object.keys(T.en)) {
      if (nurWindows.test(k)) continue;
      assert.doesNotMatch(t(k), /Recycle Bin|Explorer/, k);
    }
    assert.match(t("start.text"), /only goes to the Trash\.$/);
  } finally {
    plattformSetzen("windows", "\\");
  }
});

test("only the one function turns a code into its text: no module writes the general error text itself", () => {
  for (const f of fs.readdirSync(UI, { recursive: true }).filter((x) => x.endsWith(".mjs") && !x.endsWith("texte.mjs"))) {
    const js = fs.readFileSync(path.join(UI, f), "utf8");
    assert.doesNotMatch(js, /"fehler\.allgemein"|"fehler\." *\+/, f);
  }
});

test("every key the page uses exists: data-t in the document and t() in the script", () => {
  const html = fs.readFileSync(path.join(UI, "index.html"), "utf8");
  const js = skripte();
  const keys = new Set();
  for (const m of html.matchAll(/data-t="([^"]+)"/g)) keys.add(m[1]);
  // Keys built from a prefix and a code ("g." + grund) are checked by their families.
  for (const m of js.matchAll(/\bt\("([^"]+)"/g)) if (!m[1].endsWith(".")) keys.add(m[1]);
  assert.ok(keys.size > 40);
  for (const k of keys) assert.ok(k in T.de, "missing text key " + k);
});

test("every element id the script asks for exists in the document", () => {
  const html = fs.readFileSync(path.join(UI, "index.html"), "utf8");
  const js = skripte();
  const ids = new Set(Array.from(html.matchAll(/\bid="([^"]+)"/g), (m) => m[1]));
  for (const m of js.matchAll(/\$\("([^"]+)"\)/g)) assert.ok(ids.has(m[1]), "no element #" + m[1]);
});

test("lookup: own language, then German, then the key; placeholders filled or emptied", () => {
  spracheSetzen("de");
  assert.equal(t("fehler.allgemein", { grund: "kein_baum" }), "Das ging nicht: kein_baum");
  assert.equal(t("gibt.es.nicht"), "gibt.es.nicht");
  assert.equal(t("g.unbekannt"), "g.unbekannt");
  assert.equal(t("lw.frei", { frei: "1 KB" }), "1 KB frei von ");
  assert.equal(t("z.in", { ziel: 0 }), "in 0");
  assert.equal(t("z.in", {}), "in ");
  assert.equal(t("z.in"), "in ");
  spracheSetzen("en");
  assert.equal(t("lw.frei", { frei: "1 KB", gesamt: "2 KB" }), "1 KB free of 2 KB");
  // A key only German knows falls back to German.
  T.de["nur.deutsch"] = "Nur hier";
  try {
    assert.equal(t("nur.deutsch"), "Nur hier");
  } finally {
    delete T.de["nur.deutsch"];
  }
});

test("substitution inserts values literally: replacement patterns stay intact", () => {
  spracheSetzen("de");
  const namen = ["a$&b", "$1", "$'", "$`", "$$", "{ziel}", "x$<name>y"];
  for (const n of namen) {
    assert.equal(t("z.in", { ziel: n }), "in " + n, n);
    assert.equal(t("a.auswahl1", { name: n, groesse: "$&" }), "„" + n + "“ ausgewählt · $&", n);
  }
});

test("esc replaces the five HTML characters and nothing else", () => {
  const faelle = [
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    ["Tom & Jerry's \"Film\".mkv", "Tom &amp; Jerry&#39;s &quot;Film&quot;.mkv"],
    ["&amp;", "&amp;amp;"],
    ["Müll 🗑 e\u0301", "Müll 🗑 e\u0301"],
    [1234, "1234"],
    [null, ""],
    [undefined, ""],
  ];
  for (const [ein, aus] of faelle) assert.equal(esc(ein), aus);
});

test("reasons: own, contained, and the recycle-bin limit", () => {
  plattformSetzen("windows", "\\");
  spracheSetzen("de");
  assert.equal(grundText("zu_gross", 1073741824), "Zu groß für den Papierkorb (höchstens 1,00 GB)");
  assert.equal(grundText("zu_gross"), "Zu groß für den Papierkorb (höchstens 0 Bytes)");
  assert.equal(schutzText({ ordner: true, schutz: "windows", eigen: false }), "Enthält Geschütztes: Gehört zu Windows");
  assert.equal(schutzText({ schutz: "verweis", eigen: true }), T.de["g.verweis"]);
  assert.equal(schutzText({ schutz: "", eigen: true }), "");
  spracheSetzen("en");
  assert.equal(schutzText({ schutz: "spiel", eigen: false }), "Contains protected items: " + T.en["g.spiel"]);
  // Linux names its own system, not Windows.
  plattformSetzen("linux", "/");
  assert.equal(schutzText({ schutz: "windows", eigen: true }), "Part of the operating system");
  assert.equal(schutzText({ schutz: "windowsreste", eigen: true }), T.en["g.windowsreste"]);
  plattformSetzen("windows", "\\");
});

test("every code the back end sends has its text", () => {
  const familien = {
    "lw.": ["fest", "wechsel", "netz", "cd", "ram"],
    "l.": ["start", "uac", "schnell", "normal", "ordnen"],
    "z.": ["abgelehnt", "schnell_fehler", "kein_ntfs"],
    "art.": ["video", "bild", "musik", "archiv", "installation", "dokument", "programm", "sonst", "alle"],
    "g.": ["windows", "programm", "system", "spiel", "grundordner", "morvek", "windowsreste", "verweis",
      "kein_papierkorb", "papierkorb_aus", "zu_gross", "letzte_kopie", "geaendert", "nicht_moeglich", "enthaelt"],
    "fehler.": ["zugriff", "nicht_gefunden", "allgemein"],
  };
  for (const [p, codes] of Object.entries(familien))
    for (const c of codes) for (const s of ["de", "en"]) assert.ok(p + c in T[s], s + " " + p + c);
});

test("every reason a removal or clean-up reports has its text", () => {
  // The reason names as the back end defines them, read from its header.
  const kopf = fs.readFileSync(path.join(UI, "../src/kern/loeschen.hpp"), "utf8");
  const gruende = Array.from(kopf.matchAll(/constexpr std::string_view GRUND_[A-Z_]+ = "([a-z_]+)";/g), (m) => m[1]);
  assert.ok(gruende.length >= 10, "reasons read: " + gruende.join(", "));
  for (const g of gruende) for (const s of ["de", "en"]) assert.ok("g." + g in T[s], s + " g." + g);
});
