// The tab ordner's folder tree: the visible rows over the open folders,
// their drawing as a virtual list, opening and closing, focus and
// selection, keys and mouse, sort headers, and revealing an entry. The
// treemap beside it is a part of its own.
import { alsZahl, anteilProzent, datum, groesse, pfadVerbinden, prozentText, schutzText, zahl } from "../basis/formate.mjs";
import { listenTaste, sichtbereich, zeileInSicht } from "../basis/listen.mjs";
import { merken } from "../basis/merken.mjs";
import { $, gezeigteSeite } from "../basis/rahmen.mjs";
import { rufe } from "../basis/rufe.mjs";
import { kopfAusrichten, kuerzen, zeichnerSetzen } from "../basis/spalten.mjs";
import { SYMBOL } from "../basis/symbole.mjs";
import { anmelden, melden, teil } from "../basis/teile.mjs";
import { TRENNER, esc, t } from "../basis/texte.mjs";
import { Z, ZH, intern } from "../basis/zustand.mjs";

// Walks the open folders depth-first from the root row. Entry rows carry
// {zeile, tiefe, eltern, anteil}; a folder with more children than were sent
// ends with a "more" row {mehr, tiefe, anzahl, groesse, eltern}.
export function baumZeilenBauen(wurzel, offen, cache) {
  const sicht = [];
  const elternVon = new Map();
  if (!wurzel) return { sicht, elternVon };
  const stapel = [{ zeile: wurzel, tiefe: 0, eltern: -1, elternGroesse: 0 }];
  // An explicit stack keeps deep trees from exhausting the call stack.
  while (stapel.length) {
    const s = stapel.pop();
    if (s.mehr) {
      sicht.push(s.mehr);
      continue;
    }
    const z = s.zeile;
    const eg = alsZahl(s.elternGroesse);
    sicht.push({ zeile: z, tiefe: s.tiefe, eltern: s.eltern, anteil: eg > 0 ? alsZahl(z.groesse) / eg : 1 });
    elternVon.set(z.id, s.eltern);
    if (!z.ordner || !offen.has(z.id)) continue;
    const a = cache.get(z.id);
    if (!a) continue;
    const folge = [];
    for (const k of a.zeilen || []) folge.push({ zeile: k, tiefe: s.tiefe + 1, eltern: z.id, elternGroesse: z.groesse });
    if (alsZahl(a.mehr_anzahl) > 0) {
      folge.push({ mehr: { mehr: true, tiefe: s.tiefe + 1, anzahl: a.mehr_anzahl, groesse: a.mehr_groesse, eltern: z.id } });
    }
    for (let i = folge.length - 1; i >= 0; i--) stapel.push(folge[i]);
  }
  return { sicht, elternVon };
}

// The full path of a tree row, from the names of its ancestors.
export function pfadAusKette(id, zeilenNach, elternVon, trenner) {
  const wurzel = zeilenNach.get(0);
  const wurzelPfad = wurzel ? wurzel.name : "";
  if (id === 0) return wurzelPfad;
  const namen = [];
  let k = id;
  for (let schritt = 0; schritt < 512 && k !== 0 && k !== -1 && k !== undefined; schritt++) {
    const z = zeilenNach.get(k);
    if (!z) break;
    namen.push(z.name);
    k = elternVon.get(k);
  }
  namen.reverse();
  return pfadVerbinden(wurzelPfad, namen.join(trenner || TRENNER), trenner);
}

// The range selection: entry rows from the anchor to the row, "more" rows
// skipped.
export function bereichIds(sicht, von, bis) {
  const ids = new Set();
  const a = Math.min(von, bis);
  const b = Math.max(von, bis);
  for (let i = a; i <= b; i++) if (sicht[i] && sicht[i].zeile) ids.add(sicht[i].zeile.id);
  return ids;
}
export function kinderLaden(id) {
  if (Z.cache.has(id)) return Promise.resolve(Z.cache.get(id));
  const stand = intern.stand;
  return rufe("kinder", { id, sortierung: Z.sort === "groesse" ? null : Z.sort }).then((a) => {
    // An answer about a tree that has been replaced or reloaded since.
    if (stand !== intern.stand) throw "veraltet";
    Z.cache.set(id, a);
    for (const z of a.zeilen || []) Z.zeilenNach.set(z.id, z);
    return a;
  });
}

export function baumNeu() {
  intern.stand++;
  Z.cache = new Map();
  const stand = intern.stand;
  const ids = Array.from(Z.offen);
  return Promise.all(ids.map((id) => kinderLaden(id).then(() => true, () => false))).then((ok) => {
    if (stand !== intern.stand) return;
    ids.forEach((id, i) => {
      if (!ok[i]) Z.offen.delete(id);
    });
    baumSicht();
  });
}

export function baumSicht() {
  const wurzel = Z.info && Z.info.wurzel;
  if (wurzel) Z.zeilenNach.set(0, wurzel);
  const r = baumZeilenBauen(Z.zeilenNach.get(0), Z.offen, Z.cache);
  Z.sicht = r.sicht;
  Z.elternVon = r.elternVon;
  if (Z.fokus.ordner >= Z.sicht.length) Z.fokus.ordner = Math.max(0, Z.sicht.length - 1);
  $("baum-innen").style.height = Z.sicht.length * ZH + "px";
  for (const b of document.querySelectorAll("#baum-spalte .sortierer")) b.classList.toggle("aktiv", b.dataset.sort === Z.sort);
  baumZeichnen();
}

export function baumPfad(z) {
  return pfadAusKette(z.id, Z.zeilenNach, Z.elternVon, TRENNER);
}

// Whether a folder shows its children: opened, and its children loaded.
function istOffen(id) {
  return Z.offen.has(id) && Z.cache.has(id);
}

function baumZeileHtml(s, i) {
  const oben = i * ZH;
  if (s.mehr) {
    return (
      '<div class="zeile mehr" data-i="' + i + '" style="top:' + oben + 'px"><div class="zelle" style="grid-column:1/-1;padding-left:' +
      (8 + 18 * s.tiefe + 22) + 'px">' + esc(t("mehr", { n: zahl(s.anzahl), groesse: groesse(s.groesse) })) +
      "</div></div>"
    );
  }
  const z = s.zeile;
  const gewaehlt = Z.wahl.ordner.has(z.id);
  const fokus = Z.fokus.ordner === i;
  const offen = z.ordner && istOffen(z.id);
  const pfeil = z.ordner && z.kinder ? (offen ? "▾" : "▸") : "";
  const schutz = schutzText(z);
  const name = z.name;
  let h =
    '<div class="zeile' + (gewaehlt ? " gewaehlt" : "") + (fokus ? " fokus" : "") + '" role="treeitem" aria-level="' + (s.tiefe + 1) +
    '" aria-selected="' + gewaehlt + '"' + (z.ordner && z.kinder ? ' aria-expanded="' + offen + '"' : "") +
    ' data-i="' + i + '" style="top:' + oben + 'px">' +
    '<div class="zelle z-name" style="padding-left:' + (8 + 18 * s.tiefe) + 'px">' +
    '<span class="pfeil">' + pfeil + "</span>" +
    '<span class="symbol">' + (z.ordner ? SYMBOL.ordner : SYMBOL.datei(z.art)) + "</span>" +
    '<span class="name" data-voll="' + esc(name) + '" title="' + esc(baumPfad(z)) + '">' + esc(name) + "</span>";
  if (alsZahl(z.f) & 16) h += '<span class="abzeichen">' + esc(t("nur_cloud")) + "</span>";
  if (schutz) h += '<span class="schloss" title="' + esc(schutz) + '">' + SYMBOL.schloss + "</span>";
  h += '</div><div class="zelle zahl">' + esc(groesse(z.groesse)) + "</div>";
  if (z.id === 0 && s.eltern === -1) {
    h += '<div class="zelle"></div>';
  } else {
    const p = anteilProzent(s.anteil);
    h +=
      '<div class="zelle anteil"><span class="balken"><i style="width:' + Math.min(100, p) + '%"></i></span><span class="prozent">' +
      esc(prozentText(p)) + "</span></div>";
  }
  h += '<div class="zelle zahl">' + (z.ordner ? esc(zahl(z.dateien)) : "") + "</div>";
  h += '<div class="zelle neben">' + esc(datum(z.zeit)) + "</div></div>";
  return h;
}

export function baumZeichnen() {
  if (!Z.sicht.length || Z.reiter !== "ordner" || gezeigteSeite() !== "ergebnis") return;
  const liste = $("baum");
  const { von, bis } = sichtbereich(liste.scrollTop, liste.clientHeight, Z.sicht.length);
  let h = "";
  for (let i = von; i < bis; i++) h += baumZeileHtml(Z.sicht[i], i);
  const innen = $("baum-innen");
  innen.innerHTML = h;
  kuerzen(innen);
  kopfAusrichten("ordner");
}

export function aufZu(i, soll) {
  const s = Z.sicht[i];
  if (!s || !s.zeile || !s.zeile.ordner || !s.zeile.kinder) return Promise.resolve();
  const id = s.zeile.id;
  const offen = istOffen(id);
  const ziel = soll === undefined ? !offen : !!soll;
  if (ziel === offen) return Promise.resolve();
  if (!ziel) {
    Z.offen.delete(id);
    baumSicht();
    return Promise.resolve();
  }
  return kinderLaden(id).then(
    () => {
      Z.offen.add(id);
      baumSicht();
    },
    () => {}
  );
}

export function fokusSetzen(i, modus) {
  if (!Z.sicht.length) return;
  i = Math.max(0, Math.min(Z.sicht.length - 1, i));
  Z.fokus.ordner = i;
  const s = Z.sicht[i];
  // A range also ends on a "more" row (Shift+End with one last): it selects
  // the entry rows up to there.
  if (modus === "bereich") {
    Z.wahl.ordner = bereichIds(Z.sicht, Z.anker, i);
  } else if (s.zeile && modus !== "nurFokus") {
    const id = s.zeile.id;
    if (modus === "umschalten") {
      if (Z.wahl.ordner.has(id)) Z.wahl.ordner.delete(id);
      else Z.wahl.ordner.add(id);
    } else {
      Z.wahl.ordner = new Set([id]);
    }
    Z.anker = i;
  }
  zeileInSicht($("baum"), i);
  baumZeichnen();
  melden("fokus", "ordner");
  melden("auswahl", "ordner");
}

// Right opens a closed folder, else goes one row down.
function rechtsTaste(i) {
  const s = Z.sicht[i];
  if (s && s.zeile && s.zeile.ordner && !istOffen(s.zeile.id)) aufZu(i, true);
  else fokusSetzen(i + 1);
}

// Left closes an open folder (the root stays open), else goes to the row of
// the folder above.
function linksTaste(i) {
  const s = Z.sicht[i];
  if (s && s.zeile && i > 0 && istOffen(s.zeile.id)) {
    aufZu(i, false);
  } else if (s) {
    const eltern = s.zeile ? Z.elternVon.get(s.zeile.id) : s.eltern;
    const j = Z.sicht.findIndex((x) => x.zeile && x.zeile.id === eltern);
    if (j >= 0) fokusSetzen(j);
  }
}

// Every row of the tree takes the focus, a "more" row too; with Shift a
// move extends the range.
function baumTaste(e) {
  if (!Z.sicht.length) return;
  const i = Z.fokus.ordner;
  const modus = e.shiftKey ? "bereich" : "einzeln";
  listenTaste(e, $("baum"), { i, anzahl: Z.sicht.length, istZeile: () => true, bewegen: (ziel) => fokusSetzen(ziel, modus) }, {
    ArrowRight: () => rechtsTaste(i),
    ArrowLeft: () => linksTaste(i),
    Enter: () => aufZu(i),
    " ": () => fokusSetzen(i, "umschalten"),
    Delete: () => teil("entfernen").auswahlWegFragen(),
    ContextMenu: () => teil("entfernen").menueZeigen(null, "ordner", i),
  });
}

export function zeigeImBaum(id) {
  return rufe("eintrag", { id }).then(
    async (a) => {
      for (const k of a.kette || []) {
        try {
          await kinderLaden(k);
        } catch (_) {
          return;
        }
        Z.offen.add(k);
      }
      baumSicht();
      const j = Z.sicht.findIndex((x) => x.zeile && x.zeile.id === id);
      if (j < 0) return;
      const liste = $("baum");
      liste.scrollTop = Math.max(0, j * ZH - liste.clientHeight / 2);
      fokusSetzen(j, "einzeln");
    },
    () => {}
  );
}

function baumVerdrahten() {
  const liste = $("baum");
  liste.addEventListener("keydown", baumTaste);
  liste.addEventListener("scroll", () => baumZeichnen(), { passive: true });
  liste.addEventListener("mousedown", (e) => {
    const el = e.target.closest(".zeile");
    if (!el || e.button === 1) return;
    const i = Number(el.dataset.i);
    if (e.button === 0 && e.target.closest(".pfeil") && e.target.closest(".pfeil").textContent) {
      e.preventDefault();
      liste.focus({ preventScroll: true });
      aufZu(i);
      return;
    }
    // The row is drawn anew under the pointer: the press would take the
    // focus off the tree. The tree takes it, and its keys work from here on.
    e.preventDefault();
    liste.focus({ preventScroll: true });
    const s = Z.sicht[i];
    if (e.button === 2 && s && s.zeile && Z.wahl.ordner.has(s.zeile.id)) {
      fokusSetzen(i, "nurFokus");
      return;
    }
    fokusSetzen(i, e.shiftKey ? "bereich" : e.ctrlKey || e.metaKey ? "umschalten" : "einzeln");
  });
  liste.addEventListener("dblclick", (e) => {
    const el = e.target.closest(".zeile");
    if (!el || e.target.closest(".pfeil")) return;
    aufZu(Number(el.dataset.i));
  });
  liste.addEventListener("contextmenu", (e) => {
    e.preventDefault();
    const el = e.target.closest(".zeile");
    if (el) teil("entfernen").menueZeigen(e, "ordner", Number(el.dataset.i));
  });
  for (const b of document.querySelectorAll("#baum-spalte .sortierer")) {
    b.addEventListener("click", () => {
      Z.sort = b.dataset.sort;
      merken.schreib("sort", Z.sort);
      baumNeu();
    });
  }
}

anmelden("ordner", {
  start() {
    baumVerdrahten();
    zeichnerSetzen("ordner", baumZeichnen);
  },
  zeigen: baumZeichnen,
  groesse: baumZeichnen,
});
