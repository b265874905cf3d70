// The test page: records every event it hears so the harness can read them,
// and shows the window unless told not to (?still).
"use strict";
window.gehoert = [];
const q = window.__QUARN__;
window.brueckeDa = !!q;
if (q) {
  for (const name of ["ablage", "suche", "test", "duplikate"]) {
    q.hoere(name, (v) => window.gehoert.push({ name, v }));
  }
  if (!location.search.includes("still")) q.fensterZeigen();
}
