// The inline symbols (folder, file by kind, lock, the drive kinds) and the
// names of the file kinds in the order of their numbers 1 to 8.

export const SYMBOL = {
  ordner:
    '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true"><path d="M1.5 3.5h4.2l1.4 1.5h7.4v8.5h-13z" style="fill:var(--a-ordner);stroke:var(--bronze)" stroke-width="1" stroke-linejoin="round"/></svg>',
  datei: (art) =>
    '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true"><path d="M3.5 1.5h6l3 3v10h-9z" style="fill:var(--flaeche);stroke:var(--neben)" stroke-width="1" stroke-linejoin="round"/><path d="M9.5 1.5v3h3" style="fill:none;stroke:var(--neben)" stroke-width="1"/><rect x="5" y="9" width="6" height="4" rx="1.2" style="fill:var(--a-' +
    (ART_NAMEN.includes(art) ? art : "sonst") +
    ')"/></svg>',
  schloss:
    '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true"><rect x="3.5" y="7.5" width="9" height="7" rx="1.5" fill="none" stroke="currentColor"/><path d="M5.5 7.5V5a2.5 2.5 0 0 1 5 0v2.5" fill="none" stroke="currentColor"/></svg>',
  laufwerk:
    '<svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5"><rect x="3" y="6" width="18" height="12" rx="2"/><path d="M3 13h18"/><circle cx="17" cy="15.5" r=".8" fill="currentColor"/></svg>',
  netz:
    '<svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5"><rect x="4" y="3" width="16" height="10" rx="2"/><path d="M4 9h16M12 13v4M5 20h14M12 17a1.5 1.5 0 1 0 0 3"/></svg>',
  usb:
    '<svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5"><rect x="7" y="8" width="10" height="13" rx="2"/><path d="M9 8V3h6v5M10.5 5h.01M13.5 5h.01"/></svg>',
  windows:
    '<svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.5"><rect x="3" y="6" width="18" height="12" rx="2"/><path d="M3 13h18"/><rect x="7" y="8" width="2" height="2" fill="currentColor" stroke="none"/><rect x="9.6" y="8" width="2" height="2" fill="currentColor" stroke="none"/><rect x="7" y="10.6" width="2" height="2" fill="currentColor" stroke="none"/><rect x="9.6" y="10.6" width="2" height="2" fill="currentColor" stroke="none"/></svg>',
};

export const ART_NAMEN = ["video", "bild", "musik", "archiv", "installation", "dokument", "programm", "sonst"];
