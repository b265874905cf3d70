// The bridge between the page and the native shell. Injected before the
// page's own scripts; gives the page window.__QUARN__.
(function () {
  "use strict";
  if (window.__QUARN__) return;
  const kanal = kanalFinden();
  let naechsteId = 1;
  const offen = new Map(); // id -> {ja, nein}
  const hoerer = new Map(); // event name -> Set of functions

  // One small adapter per engine's message channel: WebKitGTK's script
  // message handler, or WebView2's chrome.webview.
  function kanalFinden() {
    const w = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quarn;
    if (w) return { postMessage: (text) => w.postMessage(text) };
    const c = window.chrome && window.chrome.webview;
    if (!c) return null;
    // WebView2 tells the program a dropped file's path only when the page
    // hands the file over; the program answers with its file-drop event.
    window.addEventListener("dragover", (e) => {
      if (e.dataTransfer && Array.from(e.dataTransfer.types).includes("Files")) e.preventDefault();
    }, true);
    window.addEventListener("drop", (e) => {
      const dateien = e.dataTransfer && e.dataTransfer.files;
      if (!dateien || dateien.length === 0) return;
      e.preventDefault();
      e.stopPropagation();
      c.postMessageWithAdditionalObjects("quarn:ablage", dateien);
    }, true);
    return { postMessage: (text) => c.postMessage(text) };
  }

  function senden(name, args) {
    return new Promise((ja, nein) => {
      if (!kanal) {
        nein("keine Verbindung zum Programm");
        return;
      }
      const id = naechsteId++;
      offen.set(id, { ja, nein });
      let text;
      try {
        text = JSON.stringify({ id, name: String(name), args: args === undefined ? {} : args });
      } catch (e) {
        offen.delete(id);
        nein("ungültige Argumente: " + String(e && e.message ? e.message : e));
        return;
      }
      kanal.postMessage(text);
    });
  }

  function zustellen(n) {
    if (typeof n.ereignis === "string") {
      const fs = hoerer.get(n.ereignis);
      if (!fs) return;
      for (const f of Array.from(fs)) {
        try {
          f(n.v);
        } catch (e) {
          // One listener's failure must not keep the event from the others.
          setTimeout(() => { throw e; });
        }
      }
      return;
    }
    const w = offen.get(n.id);
    if (!w) return;
    offen.delete(n.id);
    if (n.ok) w.ja(n.v);
    else w.nein(n.v);
  }

  // Called by the shell with a batch of JSON texts, in the order they were sent.
  function empfangen(stapel) {
    for (const text of stapel) {
      let n;
      try {
        n = JSON.parse(text);
      } catch (e) {
        // A damaged answer still settles its call, if its id can be read.
        const m = /^\{"id":(\d+)/.exec(text);
        if (m) zustellen({ id: Number(m[1]), ok: false, v: "ungültige Antwort" });
        continue;
      }
      zustellen(n);
    }
  }

  Object.defineProperty(window, "__QUARN_EMPFANG__", { value: empfangen, writable: false, configurable: false });

  const api = {
    rufe(name, args) {
      return senden(name, args);
    },
    hoere(name, fn) {
      if (typeof fn !== "function") throw new TypeError("hoere: fn ist keine Funktion");
      let fs = hoerer.get(name);
      if (!fs) hoerer.set(name, (fs = new Set()));
      const eintrag = (v) => fn(v);
      fs.add(eintrag);
      return function aufhoeren() {
        const s = hoerer.get(name);
        if (s) {
          s.delete(eintrag);
          if (s.size === 0) hoerer.delete(name);
        }
      };
    },
    ordnerWaehlen() {
      return senden("shell:ordner_waehlen", {});
    },
    fensterZeigen() {
      return senden("shell:fenster_zeigen", {});
    },
  };
  Object.freeze(api);
  Object.defineProperty(window, "__QUARN__", { value: api, writable: false, configurable: false });
})();
