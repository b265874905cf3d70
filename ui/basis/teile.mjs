// The registry of the page's parts that other modules reach without
// importing them: the tabs of the result page (one module each), the
// treemap, the removal flow shared by the tabs, and the running-scan page. A
// module imports what it calls where it can; it goes through the registry
// where an import would close a circle (basis/ reaching up to a part, a tab
// reaching the removal flow that imports it, the start page reaching the scan
// page that returns to it) or where the name is chosen at run time (a tab).
// A part registers itself when its module is loaded; the page calls a part by
// name through `teil`, which throws when no module registered that name, and
// tells every part about a happening through `melden`, which reaches the
// parts that take it.
//
// What a part may hold (all optional):
//   start()            once at start-up, after the texts: wire own elements
//   zuruecksetzen()    a new result is about to be shown
//   zeigen()           its tab was chosen (tabs only: the part's name is the
//                      tab's name, its panel is p- plus the name)
//   gezeigt(name)      a tab was shown, after its own zeigen()
//   groesse()          the result page changed its size (120 ms after the last change)
//   thema()            the system switched between light and dark
//   fokus(liste)       the focused row of a list changed ("ordner", ...)
//   auswahl(liste)     the selection of a list or the shown tab changed
// and any functions it offers to others, called through teil(name). The
// names the page calls now:
//   teil("entfernen").wegFragen(ids), .auswahlWegFragen(), .flussLaeuft(),
//                      .menueZeigen(ereignis, liste, wert)
//                      (the removal flow shared by the tabs, reiter/entfernen.mjs)
//   teil("aufraeumen").kartenZeigen(element)   (also for the page nur-auf)
//   teil("suche").suchen(ziel, unterordner, schnell)   (the start page)
//   teil(tab).zeigen()                          (every tab of the tab bar)

const teile = new Map();

export function anmelden(name, teil) {
  if (teile.has(name)) throw new Error("part " + name + " is registered twice");
  teile.set(name, teil);
  return teil;
}

export function teil(name) {
  const t = teile.get(name);
  if (!t) throw new Error("part " + name + " is not loaded");
  return t;
}

export function angemeldet(name) {
  return teilNamen().includes(name);
}

export function teilNamen() {
  return Array.from(teile.keys());
}

// Tells every part that takes `was`; one part's failure does not keep the
// others from hearing it, and is thrown again afterwards.
export function melden(was, ...args) {
  let fehler = null;
  for (const t of teile.values()) {
    if (typeof t[was] !== "function") continue;
    try {
      t[was](...args);
    } catch (e) {
      if (!fehler) fehler = e;
    }
  }
  if (fehler) throw fehler;
}
