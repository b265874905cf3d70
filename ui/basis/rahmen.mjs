// The page's frame: element lookup, the page switch, the toast, the modal
// confirmation dialog and the small menu. Touches the document only when
// called.
import { esc, t } from "./texte.mjs";

export function $(id) {
  return document.getElementById(id);
}

export const SEITEN = ["start", "laeuft", "ergebnis", "nur-auf"];

export function gezeigteSeite() {
  return SEITEN.find((s) => !$(s).classList.contains("versteckt")) || "";
}

export function zeigeSeite(id) {
  for (const s of SEITEN) $(s).classList.toggle("versteckt", s !== id);
  $("kneu").classList.toggle("versteckt", id !== "ergebnis");
  $("kziel").classList.toggle("versteckt", id !== "ergebnis");
  $("kanders").classList.toggle("versteckt", id !== "ergebnis" && id !== "nur-auf");
  menueZu();
}

let meldungUhr = 0;
export function melde(text, ms) {
  const el = $("meldung");
  el.textContent = text;
  el.classList.remove("versteckt");
  clearTimeout(meldungUhr);
  meldungUhr = setTimeout(() => el.classList.add("versteckt"), ms === undefined ? 6500 : ms);
}

// The modal confirmation; the caller builds `inhalt` from escaped texts.
export function frage(o) {
  const schleier = $("schleier");
  const ja = $("dlg-ja");
  const nein = $("dlg-nein");
  $("dlg-titel").textContent = o.titel || "";
  $("dlg-inhalt").innerHTML = o.inhalt || "";
  ja.textContent = o.ja || "";
  nein.textContent = o.nein || t("dlg.nein");
  ja.className = o.gefahr ? "gefahr" : "haupt";
  nein.classList.toggle("versteckt", !!o.nurOk);
  menueZu();
  const hinten = [document.querySelector(".kopf"), document.querySelector(".seiten")];
  for (const h of hinten) if (h) h.inert = true;
  schleier.classList.remove("versteckt");
  (o.nurOk ? ja : nein).focus();
  return new Promise((fertig) => {
    const schluss = (wert) => {
      window.removeEventListener("keydown", taste, true);
      ja.removeEventListener("click", jaKlick);
      nein.removeEventListener("click", neinKlick);
      schleier.classList.add("versteckt");
      for (const h of hinten) if (h) h.inert = false;
      fertig(wert);
    };
    const jaKlick = () => schluss(true);
    const neinKlick = () => schluss(false);
    // Caught before every other handler: Escape answers no, Tab stays in
    // the dialog.
    const taste = (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopImmediatePropagation();
        schluss(false);
      } else if (e.key === "Tab") {
        const knoepfe = [nein, ja].filter((k) => !k.classList.contains("versteckt"));
        const i = knoepfe.indexOf(document.activeElement);
        e.preventDefault();
        e.stopImmediatePropagation();
        knoepfe[(i + (e.shiftKey ? knoepfe.length - 1 : 1) + knoepfe.length) % knoepfe.length].focus();
      }
    };
    window.addEventListener("keydown", taste, true);
    ja.addEventListener("click", jaKlick);
    nein.addEventListener("click", neinKlick);
  });
}

// A small menu at a point, kept 6 pixels inside the window. `eintraege`:
// {text, tun, gefahr, aus, titel} or {trenner: true}.
export function menueAn(x, y, eintraege) {
  const m = $("menue");
  m.innerHTML = eintraege
    .map((e, i) =>
      e.trenner
        ? "<hr>"
        : '<button type="button" role="menuitem" data-i="' + i + '"' + (e.gefahr ? ' class="gefahr"' : "") + (e.aus ? " disabled" : "") +
          (e.titel ? ' title="' + esc(e.titel) + '"' : "") + ">" + esc(e.text) + "</button>"
    )
    .join("");
  m.onclick = (ev) => {
    const b = ev.target.closest("button[data-i]");
    if (!b || b.disabled) return;
    menueZu();
    eintraege[Number(b.dataset.i)].tun();
  };
  m.classList.remove("versteckt");
  const w = m.offsetWidth;
  const h = m.offsetHeight;
  m.style.left = Math.max(6, Math.min(x, window.innerWidth - w - 6)) + "px";
  m.style.top = Math.max(6, Math.min(y, window.innerHeight - h - 6)) + "px";
  const erster = m.querySelector("button:not(:disabled)");
  if (erster) erster.focus();
}

export function menueZu() {
  const m = $("menue");
  if (m && !m.classList.contains("versteckt")) {
    m.classList.add("versteckt");
    m.innerHTML = "";
  }
}
