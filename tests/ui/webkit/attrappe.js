// Stands in for the shell's bridge so the page runs in a plain WebKit view.
// The test passes its case as JSON in the query (?f=...): local storage to
// seed, answers to give, and delays.
(function () {
  "use strict";
  const fall = JSON.parse(decodeURIComponent(new URLSearchParams(location.search).get("f") || "{}"));
  // A screen of another pixel ratio, there before the page's first script:
  // defined later, WebKit's compiled page code may still read the old one.
  if (fall.dpr) Object.defineProperty(window, "devicePixelRatio", { value: fall.dpr, configurable: true });
  try {
    localStorage.clear();
    for (const [k, v] of Object.entries(fall.speicher || {})) localStorage.setItem(k, v);
  } catch (_) {
    // no local storage for file pages: the page falls back to its defaults
  }
  const hoerer = {};
  const a = {
    fehler: [],
    rufe: [],
    gezeigt: false,
    gezaehlt: {},
    // Answers given from a case's sequence, by command.
    beantwortet: {},
    // Requests of `kacheln` not answered yet; delays a test sets for the next ones.
    kachelnOffen: 0,
    kachelnMs: [],
    senden(name, v) {
      for (const f of hoerer[name] || []) f(v);
    },
  };
  window.__attrappe = a;
  window.addEventListener("error", (e) => a.fehler.push(String(e.message)));
  window.addEventListener("unhandledrejection", (e) => a.fehler.push("unhandled: " + String(e.reason)));

  const zeile = (id, name, groesse, o) =>
    Object.assign({ id, name, groesse, belegt: groesse, dateien: 1, ordner: false, art: "video", zeit: Date.UTC(2024, 11, 31, 12), kinder: false, schutz: "", eigen: false, f: 0 }, o);
  a.zeile = zeile;
  const gross = fall.grossAnzahl || 2000;
  const kinder = {
    0: {
      zeilen: [
        zeile(1, "Filme", 6e9, { ordner: true, kinder: true, art: "", dateien: 20 }),
        zeile(2, "<img src=x onerror=alert(1)>", 3e9),
        zeile(3, "Windows", 1e9, { ordner: true, kinder: true, art: "", schutz: "windows", eigen: true }),
        zeile(4, "Leer", 0, { ordner: true, kinder: false, art: "", dateien: 0 }),
        zeile(5, "Viele", 4e8, { ordner: true, kinder: true, art: "", dateien: 100000 }),
      ],
      mehr_anzahl: 1234,
      mehr_groesse: 5.6 * 2 ** 30,
    },
    1: { zeilen: [zeile(10, "a$&b.mkv", 4e9), zeile(11, "b.mkv", 2e9)], mehr_anzahl: 0, mehr_groesse: 0 },
    3: { zeilen: [zeile(30, "system32", 1e9, { ordner: true, kinder: true, schutz: "windows", eigen: true })], mehr_anzahl: 0, mehr_groesse: 0 },
    5: { zeilen: Array.from({ length: gross }, (_, i) => zeile(1000 + i, "Datei " + i + ".bin", 4e8 / gross)), mehr_anzahl: 100000 - gross, mehr_groesse: 1 },
  };
  const antworten = {
    vorgaben: Object.assign({ theme: null, lang: null, admin: false, plattform: "linux", trenner: "/" }, fall.vorgaben || {}),
    laufwerke: fall.laufwerke || [
      { buchstabe: "", pfad: "/", name: "", dateisystem: "ext4", art: "fest", gesamt: 270e9, frei: 250e9, system: true },
      { buchstabe: "", pfad: "/media/<b>x</b>", name: "<script>alert(1)</script>", dateisystem: "NTFS", art: "fest", gesamt: 64e9, frei: 2e9, system: false },
    ],
    uebersicht: {
      info: { ziel: "/daten", unterordner: true, modus: "normal", sekunden: 1.234, hinweis: "", laufwerk_gesamt: 1000e9, laufwerk_frei: 400e9 },
      wurzel: zeile(0, "/daten", 10.4e9, { ordner: true, kinder: true, art: "", dateien: 100024 }),
      groesse: 10.4e9, belegt: 10.4e9, dateien: 100024, ordner: 4, gesperrt: 0, cloud: 0,
    },
  };
  // Every row by id, its parent, and the entry answer built from them.
  const zeilen = { 0: antworten.uebersicht.wurzel };
  const eltern = {};
  for (const [id, k] of Object.entries(kinder)) for (const z of k.zeilen) if (z.id < 1000) (zeilen[z.id] = z), (eltern[z.id] = Number(id));
  const pfad = (id) => (id === 0 ? "/daten" : pfad(eltern[id]) + "/" + zeilen[id].name);
  // Entries a removal took, and whether an id is one of them or lies below one.
  const entfernt = new Set();
  const weg = (id) => {
    for (let k = id; k !== undefined; k = eltern[k]) if (entfernt.has(k)) return true;
    return false;
  };
  function eintrag(id) {
    if (!zeilen[id] || weg(id)) return Promise.reject("weg");
    const kette = [];
    for (let k = eltern[id]; k !== undefined; k = eltern[k]) kette.unshift(k);
    const namen = kette.map((k) => (k === 0 ? "/daten" : zeilen[k].name));
    const zeile = Object.assign({}, zeilen[id], id === 0 ? {} : { ort: pfad(eltern[id]) });
    return Promise.resolve({ kette, namen, zeile, pfad: pfad(id) });
  }
  // Tiles for the root: the folder Filme with its two files on the left
  // 60 %, the file 2 (a video), the folder Windows and the rest on the right.
  const kachel = (id, x, y, w, h, tiefe, art, o) => Object.assign({ id, x, y, w, h, tiefe, art, ordner: false, rest: false, kopf: false }, o);
  function kachelnFuer(id, B, H) {
    if (weg(id)) return null;
    const antwort = kachelnRoh(id, B, H);
    if (antwort) antwort.kacheln = antwort.kacheln.filter((k) => k.rest || !weg(k.id));
    return antwort;
  }
  function kachelnRoh(id, B, H) {
    const l = 0.6 * B;
    const innen = H - 18;
    const namen = { 1: "Filme", 2: "<img src=x onerror=alert(1)>", 3: "Windows", 10: "a$&b.mkv", 11: "b.mkv" };
    if (id === 0 && fall.kachelGitter) {
      // A grid of that many file tiles of every kind over the whole area.
      const n = fall.kachelGitter;
      const spalten = Math.ceil(Math.sqrt((n * B) / H));
      const zeilen = Math.ceil(n / spalten);
      const w = B / spalten;
      const h = H / zeilen;
      const kacheln = Array.from({ length: n }, (_, i) => kachel(2000 + i, (i % spalten) * w, Math.floor(i / spalten) * h, w, h, 1, 1 + (i % 8)));
      return { kacheln, namen: {} };
    }
    if (id === 0) {
      return {
        kacheln: [
          kachel(1, 0, 0, l, H, 1, 0, { ordner: true, kopf: true }),
          kachel(2, l, 0, B - l, 0.5 * H, 1, 1),
          kachel(3, l, 0.5 * H, B - l, 0.3 * H, 1, 0, { ordner: true, kopf: true }),
          kachel(0, l, 0.8 * H, B - l, 0.2 * H, 1, 0, { rest: true }),
          kachel(10, 1, 17, l - 2, (innen * 2) / 3, 2, 1),
          kachel(11, 1, 17 + (innen * 2) / 3, l - 2, innen / 3, 2, 1),
          kachel(30, l + 1, 0.5 * H + 17, B - l - 2, 0.3 * H - 18, 2, 0, { ordner: true }),
        ],
        namen,
      };
    }
    if (id === 1) return { kacheln: [kachel(10, 0, 0, (2 * B) / 3, H, 1, 1), kachel(11, (2 * B) / 3, 0, B / 3, H, 1, 1)], namen };
    return zeilen[id] ? { kacheln: [], namen: {} } : null;
  }
  let kachelnNr = 0;
  let nr = 0;
  let letzte = 0;
  const warte = (ms) => new Promise((r) => setTimeout(r, ms));
  window.__QUARN__ = {
    rufe(name, args) {
      a.rufe.push([name, args]);
      if (name === "suchen") {
        const meine = ++nr + 40;
        letzte = meine;
        const schritte = fall.suche || [["fortschritt", 10], ["fertig", 60]];
        for (const [art, ms] of schritte) {
          setTimeout(() => {
            if (art === "fortschritt")
              a.senden("suche", { art, nr: meine, phase: "normal", dateien: 12345, ordner: 9, bytes: 1536, gelesen: 0, gesamt: 0, aktuell: "/daten/tief", sekunden: 0.1 });
            else a.senden("suche", { art, nr: meine, grund: "zugriff" });
          }, ms);
        }
        if (fall.suchenFehler) return warte(5).then(() => Promise.reject(fall.suchenFehler));
        return warte(fall.sucheAntwortMs || 0).then(() => meine);
      }
      if (name === "kinder") {
        if (!kinder[args.id] || weg(args.id)) return Promise.reject("weg");
        const k = JSON.parse(JSON.stringify(kinder[args.id]));
        k.zeilen = k.zeilen.filter((z) => !weg(z.id));
        return Promise.resolve(k);
      }
      if (name === "eintrag") return eintrag(args.id);
      if (name === "kacheln") {
        const liste = kachelnFuer(args.id, args.breite, args.hoehe);
        const ms = a.kachelnMs.length ? a.kachelnMs.shift() : (fall.kachelnMs || [])[kachelnNr++] || 0;
        a.kachelnOffen++;
        return warte(ms).then(() => {
          a.kachelnOffen--;
          return liste ? JSON.parse(JSON.stringify(liste)) : Promise.reject("weg");
        });
      }
      if (name === "abbrechen") {
        setTimeout(() => a.senden("suche", { art: "abgebrochen", nr: letzte, grund: "abgebrochen" }), 5);
        return Promise.resolve(null);
      }
      // A removal without a case of its own: everything may go, and goes.
      if (name === "loeschen_pruefen" && !(fall.folgen || {}).loeschen_pruefen) {
        // An id the stand-in does not list (a row of a case's own answer) lies in the root.
        const ok = args.ids.map((id) => Object.assign({ id, name: String(id), groesse: 0 }, zeilen[id], { ort: eltern[id] === undefined ? "/daten" : pfad(eltern[id]) }));
        return Promise.resolve({ ok, gesperrt: [], summe: ok.reduce((s, z) => s + z.groesse, 0), dateien: ok.length });
      }
      if (name === "loeschen" && !(fall.folgen || {}).loeschen) {
        for (const id of args.ids) entfernt.add(id);
        const groesse = args.ids.reduce((s, id) => s + (zeilen[id] ? zeilen[id].groesse : 0), 0);
        return Promise.resolve({ entfernt: args.ids.length, groesse, fehler: [], abgebrochen: false });
      }
      // A case may give a command a sequence of answers, each [value, ms] or
      // [null, ms, error]: the n-th call gets the n-th (the last repeats).
      const folge = (fall.folgen || {})[name];
      if (folge && folge.length) {
        const n = (a.gezaehlt[name] = (a.gezaehlt[name] || 0) + 1);
        const [wert, ms, fehler] = folge[Math.min(n, folge.length) - 1];
        return warte(ms || 0).then(() => {
          a.beantwortet[name] = (a.beantwortet[name] || 0) + 1;
          return fehler ? Promise.reject(fehler) : JSON.parse(JSON.stringify(wert));
        });
      }
      if (name in antworten) return Promise.resolve(JSON.parse(JSON.stringify(antworten[name])));
      return Promise.reject("intern: the stand-in has no answer for " + name);
    },
    hoere(name, fn) {
      (hoerer[name] = hoerer[name] || []).push(fn);
      return () => {};
    },
    ordnerWaehlen() {
      return Promise.resolve(fall.gewaehlt || null);
    },
    fensterZeigen() {
      a.gezeigt = true;
      return Promise.resolve();
    },
  };
})();
