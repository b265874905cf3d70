// Quarn's page: texts, formats, state, start-up, the start page, the scan
// progress, the result summary and the folder tree. A classic script that
// shares its global scope with spalten.js (loaded before it). The pure
// functions at the top are also loaded by node's test runner, so nothing
// outside a function may touch the document.
"use strict";

// ---- texts --------------------------------------------------------------

const T = {
  de: {
    "start.schnell.uac": "Windows fragt dabei einmal, ob Quarn das Inhaltsverzeichnis des Laufwerks lesen darf. Sagst du Nein, sucht Quarn einfach normal (etwas langsamer).",
    "start.schnell.admin": "Quarn hat schon Administratorrechte – der Schnellmodus läuft ohne Nachfrage.",
    "start.ziehen": "Du kannst auch einen Ordner auf dieses Fenster ziehen.",
    "lw.frei": "{frei} frei von {gesamt}",
    "lw.system": "Windows-Laufwerk",
    "lw.fest": "Lokales Laufwerk",
    "lw.wechsel": "Wechseldatenträger",
    "lw.netz": "Netzlaufwerk",
    "lw.cd": "CD/DVD",
    "lw.ram": "RAM-Laufwerk",
    "l.titel": "{ziel} wird durchsucht",
    "l.dateien": "Dateien gefunden",
    "l.groesse": "zusammen",
    "l.prozent": "gelesen",
    "l.start": "Wird vorbereitet …",
    "l.uac": "Bitte die Frage von Windows beantworten …",
    "l.schnell": "Lese das Inhaltsverzeichnis des Laufwerks (Schnellmodus) …",
    "l.normal": "Gehe alle Ordner durch …",
    "l.ordnen": "Ordne die Ergebnisse …",
    "z.in": "in {ziel}",
    "z.details": "{dateien} Dateien · {ordner} Ordner · durchsucht in {zeit}",
    "z.schnell": " (Schnellmodus)",
    "z.gesperrt": "{n} Ordner durfte Quarn nicht öffnen – ihr Inhalt fehlt in den Zahlen.",
    "z.gesperrt1": "1 Ordner durfte Quarn nicht öffnen – sein Inhalt fehlt in den Zahlen.",
    "z.cloud": "{n} Dateien liegen nur in der Cloud und belegen hier keinen Platz.",
    "z.abgelehnt": "Schnellmodus abgelehnt – Quarn hat normal gesucht.",
    "z.schnell_fehler": "Der Schnellmodus ging auf diesem Laufwerk nicht – Quarn hat normal gesucht.",
    "z.kein_ntfs": "Schnellmodus gibt es nur für NTFS-Festplatten – Quarn hat normal gesucht.",
    "z.hier": "dieser Ordner",
    "z.lw-hier": "durchsucht",
    "z.sonst": "sonst belegt",
    "z.frei": "frei",
    "mehr": "… und {n} weitere ({groesse})",
    "nur_cloud": "nur Cloud",
    "art.video": "Videos",
    "art.bild": "Bilder",
    "art.musik": "Musik",
    "art.archiv": "Archive",
    "art.installation": "Installationsdateien",
    "art.dokument": "Dokumente",
    "art.programm": "Programmdateien",
    "art.sonst": "Sonstiges",
    "art.alle": "Alle",
    "f.alt": "Nur seit 2 Jahren nicht geändert",
    "f.alle": "Auch geschützte zeigen",
    "d.stufe1": "Vergleiche Anfang und Ende … {a} von {b} Dateien",
    "d.stufe2": "Vergleiche ganze Dateien … {a} von {b}",
    "d.summe": "{n} Gruppen · {groesse} doppelt",
    "d.kopf": "{n} × {groesse}",
    "d.bleibt": "bleibt",
    "d.eine": "Eine Kopie bleibt immer.",
    "d.hinweis_lesbar": "{n} Dateien konnte Quarn nicht lesen.",
    "a.nichts": "Wähle aus, was weg kann.",
    "a.auswahl": "{n} ausgewählt · {groesse}",
    "a.auswahl1": "„{name}“ ausgewählt · {groesse}",
    "m.kopiert": "Pfad kopiert.",
    "dlg.titel": "In den Papierkorb legen?",
    "dlg.titel1": "„{name}“ in den Papierkorb legen?",
    "dlg.text": "{n} Einträge mit zusammen {groesse} kommen in den Papierkorb. Von dort kannst du sie jederzeit zurückholen.",
    "dlg.text1": "{groesse} kommen in den Papierkorb. Von dort kannst du alles jederzeit zurückholen.",
    "dlg.frei": "Frei wird der Platz erst, wenn du den Papierkorb leerst.",
    "dlg.gesperrt": "Bleibt, wo es ist:",
    "dlg.ja": "In den Papierkorb",
    "dlg.nein": "Abbrechen",
    "dlg.ok": "Verstanden",
    "dlg.nichts": "Nichts davon darf Quarn in den Papierkorb legen.",
    "w.fertig": "{n} Einträge ({groesse}) liegen jetzt im Papierkorb. Frei wird der Platz, wenn du den Papierkorb leerst.",
    "w.fertig1": "„{name}“ ({groesse}) liegt jetzt im Papierkorb. Frei wird der Platz, wenn du den Papierkorb leerst.",
    "w.teil": " {n} ging nicht.",
    "w.abgebrochen": "Abgebrochen. ",
    "g.windows": "Gehört zu Windows",
    "g.programm": "Gehört zu einem installierten Programm – bitte über Windows deinstallieren",
    "g.system": "Systemdatei von Windows",
    "g.spiel": "Spielebibliothek – Spiele bitte im Launcher deinstallieren",
    "g.grundordner": "Wichtiger Grundordner – darin aufräumen ja, ihn selbst löschen nein",
    "g.morvek": "Gehört zu Morvek",
    "g.verweis": "Nur ein Verweis auf einen anderen Ordner – Quarn lässt ihn stehen",
    "g.windowsreste": "Alte Windows-Version – bitte über die Speicheroptimierung von Windows entfernen",
    "g.kein_papierkorb": "Dieses Laufwerk hat keinen Papierkorb (z. B. USB-Stick oder Netzlaufwerk)",
    "g.papierkorb_aus": "Für dieses Laufwerk ist der Papierkorb abgeschaltet",
    "g.zu_gross": "Zu groß für den Papierkorb (höchstens {max})",
    "g.letzte_kopie": "Letzte Kopie – eine bleibt immer",
    "g.geaendert": "Wurde seit dem Vergleich geändert",
    "g.nicht_moeglich": "Ging nicht – vielleicht ist die Datei gerade geöffnet",
    "g.enthaelt": "Enthält Geschütztes: {grund}",
    "auf.pk.text": "{n} Einträge. Erst beim Leeren wird der Platz wirklich frei. Danach lässt sich nichts mehr zurückholen.",
    "auf.pk.frage": "Papierkorb endgültig leeren?",
    "auf.pk.frage.text": "{n} Einträge mit {groesse} werden endgültig gelöscht. Das lässt sich nicht rückgängig machen.",
    "auf.pk.ja": "Endgültig leeren",
    "auf.pk.fertig": "Der Papierkorb ist leer.",
    "auf.temp.text": "Reste von Programmen und Installationen. {alt} davon hat seit einem Tag niemand angefasst.",
    "auf.temp.frage": "Alte temporäre Dateien entfernen?",
    "auf.temp.frage.text": "{n} Einträge ({groesse}), die seit einem Tag niemand angefasst hat, kommen in den Papierkorb. Was gerade benutzt wird, bleibt.",
    "auf.temp.fertig": "{groesse} temporäre Dateien liegen jetzt im Papierkorb.",
    "auf.temp.rest": " {n} sind gerade in Benutzung und bleiben.",
    "auf.dl.text": "{n} Dateien. Oft liegen hier alte Installationsdateien und Videos, die niemand mehr braucht.",
    "fehler.zugriff": "Quarn darf diesen Ordner nicht öffnen.",
    "fehler.nicht_gefunden": "Diesen Ordner gibt es nicht (mehr).",
    "fehler.kein_baum": "Es gibt noch kein Suchergebnis – bitte zuerst etwas durchsuchen.",
    "fehler.baum": "Das Suchergebnis ist beschädigt. Bitte neu durchsuchen.",
    "fehler.weg": "Diesen Eintrag gibt es im Suchergebnis nicht mehr.",
    "fehler.kein_ordner": "Das ist kein Ordner.",
    "fehler.abgebrochen": "Die Suche wurde abgebrochen.",
    "fehler.nicht_verfuegbar": "Das kann Quarn noch nicht.",
    "fehler.ordnerwahl_offen": "Die Ordnerauswahl ist schon offen.",
    "fehler.intern": "In Quarn ist etwas schiefgegangen.",
    "fehler.allgemein": "Das ging nicht: {grund}",
    "ziehen.nur_ordner": "Bitte einen Ordner (oder ein Laufwerk) hierher ziehen.",
    "k.neu": "Neu durchsuchen",
    "k.anders": "Anderes durchsuchen",
    "start.titel": "Was frisst den Platz?",
    "start.text": "Wähle ein Laufwerk oder einen Ordner. Quarn zeigt, was wie viel Platz belegt, und hilft beim sicheren Aufräumen: Was du entfernst, kommt nur in den Papierkorb.",
    "start.ordner": "Ordner wählen …",
    "start.unter": "Unterordner mit durchsuchen",
    "start.schnell": "Schnellmodus für ganze NTFS-Laufwerke",
    "start.aufraeumen": "Nur aufräumen, ohne zu durchsuchen",
    "abbrechen": "Abbrechen",
    "zurueck": "Zurück",
    "r.ordner": "Ordner",
    "r.dateien": "Größte Dateien",
    "r.duplikate": "Duplikate",
    "r.aufraeumen": "Aufräumen",
    "s.name": "Name",
    "s.groesse": "Größe",
    "s.anteil": "Anteil",
    "s.dateien": "Dateien",
    "s.zeit": "Geändert",
    "s.ort": "Ordner",
    "kachel.zu": "Kachelbild ausblenden",
    "kachel.auf": "Kachelbild zeigen",
    "f.leer": "Keine Dateien für diese Auswahl.",
    "d.titel": "Doppelte Dateien finden",
    "d.text": "Quarn vergleicht Dateien gleicher Größe Stück für Stück: erst Anfang und Ende, dann die ganze Datei. Von jeder Gruppe bleibt immer eine Kopie.",
    "d.min": "Nur Dateien ab",
    "d.los": "Duplikate suchen",
    "d.behalten": "Behalten:",
    "d.alt": "die älteste",
    "d.neu": "die neueste",
    "d.kurz": "die mit dem kürzesten Pfad",
    "d.vorschlag": "Rest auswählen",
    "d.neu-suchen": "Neu suchen",
    "d.keine": "Keine doppelten Dateien gefunden.",
    "a.leeren": "Auswahl aufheben",
    "a.weg": "In den Papierkorb …",
    "m.zeigen": "Im Explorer zeigen",
    "m.oeffnen": "Öffnen",
    "m.pfad": "Pfad kopieren",
    "m.kachel": "Im Kachelbild zeigen",
    "m.weg": "In den Papierkorb",
    "sp.griff": "Spaltenbreite ändern (Doppelklick: passend machen)",
    "sp.zurueck": "Spaltenbreiten zurücksetzen",
    "auf.titel": "Aufräumen",
    "auf.laden": "Wird gemessen …",
    "auf.pk": "Papierkorb",
    "auf.pk.leer": "Der Papierkorb ist leer.",
    "auf.pk.los": "Papierkorb leeren …",
    "auf.temp": "Temporäre Dateien",
    "auf.temp.los": "Alte entfernen …",
    "auf.temp.ansehen": "Ordner ansehen",
    "auf.dl": "Downloads",
    "auf.dl.los": "Downloads durchsehen",
    "auf.dl.oeffnen": "Ordner öffnen",
    "auf.ruhe": "Ruhezustand (hiberfil.sys)",
    "auf.ruhe.text": "Hier legt Windows den Arbeitsspeicher für den Ruhezustand ab. Wer ihn nicht nutzt, kann ihn in den Energieoptionen abschalten.",
    "auf.ruhe.los": "Energieoptionen öffnen",
    "auf.ausl": "Auslagerungsdatei",
    "auf.ausl.text": "Windows verwaltet diese Datei selbst; Quarn lässt sie in Ruhe.",
    "auf.alt": "Alte Windows-Installation (Windows.old)",
    "auf.alt.text": "Reste einer früheren Windows-Version. Entferne sie über die Bereinigungsempfehlungen von Windows.",
    "auf.win": "Windows räumt selbst auf",
    "auf.win.text": "Speicheroptimierung, Bereinigungsempfehlungen und installierte Apps findest du in den Einstellungen von Windows.",
    "auf.win.speicher": "Speicheroptimierung",
    "auf.win.empfehlungen": "Bereinigungsempfehlungen",
    "auf.win.apps": "Installierte Apps",
  },
  en: {
    "start.schnell.uac": "Windows will ask once whether Quarn may read the drive’s index. If you say no, Quarn simply scans normally (a bit slower).",
    "start.schnell.admin": "Quarn already has administrator rights – fast mode runs without asking.",
    "start.ziehen": "You can also drag a folder onto this window.",
    "lw.frei": "{frei} free of {gesamt}",
    "lw.system": "Windows drive",
    "lw.fest": "Local drive",
    "lw.wechsel": "Removable drive",
    "lw.netz": "Network drive",
    "lw.cd": "CD/DVD",
    "lw.ram": "RAM drive",
    "l.titel": "Scanning {ziel}",
    "l.dateien": "files found",
    "l.groesse": "in total",
    "l.prozent": "read",
    "l.start": "Getting ready …",
    "l.uac": "Please answer the Windows prompt …",
    "l.schnell": "Reading the drive’s index (fast mode) …",
    "l.normal": "Going through all folders …",
    "l.ordnen": "Sorting the results …",
    "z.in": "in {ziel}",
    "z.details": "{dateien} files · {ordner} folders · scanned in {zeit}",
    "z.schnell": " (fast mode)",
    "z.gesperrt": "Quarn was not allowed to open {n} folders – their contents are missing from the numbers.",
    "z.gesperrt1": "Quarn was not allowed to open 1 folder – its contents are missing from the numbers.",
    "z.cloud": "{n} files are only in the cloud and take no space here.",
    "z.abgelehnt": "Fast mode declined – Quarn scanned normally.",
    "z.schnell_fehler": "Fast mode did not work on this drive – Quarn scanned normally.",
    "z.kein_ntfs": "Fast mode only works on NTFS hard drives – Quarn scanned normally.",
    "z.hier": "this folder",
    "z.lw-hier": "scanned",
    "z.sonst": "other used",
    "z.frei": "free",
    "mehr": "… and {n} more ({groesse})",
    "nur_cloud": "cloud only",
    "art.video": "Videos",
    "art.bild": "Pictures",
    "art.musik": "Music",
    "art.archiv": "Archives",
    "art.installation": "Installers",
    "art.dokument": "Documents",
    "art.programm": "Program files",
    "art.sonst": "Other",
    "art.alle": "All",
    "f.alt": "Only unchanged for 2 years",
    "f.alle": "Show protected too",
    "d.stufe1": "Comparing start and end … {a} of {b} files",
    "d.stufe2": "Comparing whole files … {a} of {b}",
    "d.summe": "{n} groups · {groesse} duplicated",
    "d.kopf": "{n} × {groesse}",
    "d.bleibt": "stays",
    "d.eine": "One copy always stays.",
    "d.hinweis_lesbar": "Quarn could not read {n} files.",
    "a.nichts": "Select what can go.",
    "a.auswahl": "{n} selected · {groesse}",
    "a.auswahl1": "“{name}” selected · {groesse}",
    "m.kopiert": "Path copied.",
    "dlg.titel": "Move to the Recycle Bin?",
    "dlg.titel1": "Move “{name}” to the Recycle Bin?",
    "dlg.text": "{n} items with {groesse} in total go to the Recycle Bin. You can restore them from there at any time.",
    "dlg.text1": "{groesse} go to the Recycle Bin. You can restore everything from there at any time.",
    "dlg.frei": "The space only becomes free once you empty the Recycle Bin.",
    "dlg.gesperrt": "Stays where it is:",
    "dlg.ja": "Move to Recycle Bin",
    "dlg.nein": "Cancel",
    "dlg.ok": "Got it",
    "dlg.nichts": "Quarn may not move any of this to the Recycle Bin.",
    "w.fertig": "{n} items ({groesse}) are now in the Recycle Bin. The space becomes free once you empty it.",
    "w.fertig1": "“{name}” ({groesse}) is now in the Recycle Bin. The space becomes free once you empty it.",
    "w.teil": " {n} did not work.",
    "w.abgebrochen": "Cancelled. ",
    "g.windows": "Part of Windows",
    "g.programm": "Part of an installed program – please uninstall it through Windows",
    "g.system": "Windows system file",
    "g.spiel": "Game library – please uninstall games in their launcher",
    "g.grundordner": "Important base folder – clean up inside it, but don’t delete it",
    "g.morvek": "Part of Morvek",
    "g.verweis": "Only a link to another folder – Quarn leaves it alone",
    "g.windowsreste": "Old Windows version – please remove it with Windows’ Storage Sense",
    "g.kein_papierkorb": "This drive has no Recycle Bin (e.g. a USB stick or network drive)",
    "g.papierkorb_aus": "The Recycle Bin is switched off for this drive",
    "g.zu_gross": "Too large for the Recycle Bin (at most {max})",
    "g.letzte_kopie": "Last copy – one always stays",
    "g.geaendert": "Changed since the comparison",
    "g.nicht_moeglich": "Did not work – maybe the file is open right now",
    "g.enthaelt": "Contains protected items: {grund}",
    "auf.pk.text": "{n} items. The space is only really freed when you empty it. After that nothing can be restored.",
    "auf.pk.frage": "Empty the Recycle Bin for good?",
    "auf.pk.frage.text": "{n} items with {groesse} will be deleted for good. This cannot be undone.",
    "auf.pk.ja": "Empty for good",
    "auf.pk.fertig": "The Recycle Bin is empty.",
    "auf.temp.text": "Leftovers from programs and installations. {alt} of it hasn’t been touched for a day.",
    "auf.temp.frage": "Remove old temporary files?",
    "auf.temp.frage.text": "{n} items ({groesse}) that nobody touched for a day go to the Recycle Bin. Whatever is in use stays.",
    "auf.temp.fertig": "{groesse} of temporary files are now in the Recycle Bin.",
    "auf.temp.rest": " {n} are in use and stay.",
    "auf.dl.text": "{n} files. Old installers and videos nobody needs any more often pile up here.",
    "fehler.zugriff": "Quarn is not allowed to open this folder.",
    "fehler.nicht_gefunden": "This folder does not exist (any more).",
    "fehler.kein_baum": "There is no scan result yet – scan something first.",
    "fehler.baum": "The scan result is damaged. Please scan again.",
    "fehler.weg": "This entry is no longer in the scan result.",
    "fehler.kein_ordner": "This is not a folder.",
    "fehler.abgebrochen": "The scan was cancelled.",
    "fehler.nicht_verfuegbar": "Quarn cannot do this yet.",
    "fehler.ordnerwahl_offen": "The folder picker is already open.",
    "fehler.intern": "Something went wrong inside Quarn.",
    "fehler.allgemein": "That did not work: {grund}",
    "ziehen.nur_ordner": "Please drag a folder (or a drive) here.",
    "k.neu": "Scan again",
    "k.anders": "Scan something else",
    "start.titel": "What is eating your space?",
    "start.text": "Pick a drive or a folder. Quarn shows what takes up how much space and helps you clean up safely: whatever you remove only goes to the Recycle Bin.",
    "start.ordner": "Choose a folder …",
    "start.unter": "Include subfolders",
    "start.schnell": "Fast mode for whole NTFS drives",
    "start.aufraeumen": "Just clean up, without a scan",
    "abbrechen": "Cancel",
    "zurueck": "Back",
    "r.ordner": "Folders",
    "r.dateien": "Largest files",
    "r.duplikate": "Duplicates",
    "r.aufraeumen": "Clean up",
    "s.name": "Name",
    "s.groesse": "Size",
    "s.anteil": "Share",
    "s.dateien": "Files",
    "s.zeit": "Modified",
    "s.ort": "Folder",
    "kachel.zu": "Hide treemap",
    "kachel.auf": "Show treemap",
    "f.leer": "No files match this selection.",
    "d.titel": "Find duplicate files",
    "d.text": "Quarn compares files of equal size piece by piece: first their start and end, then the whole file. One copy of every group always stays.",
    "d.min": "Only files from",
    "d.los": "Find duplicates",
    "d.behalten": "Keep:",
    "d.alt": "the oldest",
    "d.neu": "the newest",
    "d.kurz": "the one with the shortest path",
    "d.vorschlag": "Select the rest",
    "d.neu-suchen": "Search again",
    "d.keine": "No duplicate files found.",
    "a.leeren": "Clear selection",
    "a.weg": "Move to Recycle Bin …",
    "m.zeigen": "Show in Explorer",
    "m.oeffnen": "Open",
    "m.pfad": "Copy path",
    "m.kachel": "Show in treemap",
    "m.weg": "Move to Recycle Bin",
    "sp.griff": "Resize column (double-click: fit)",
    "sp.zurueck": "Reset column widths",
    "auf.titel": "Clean up",
    "auf.laden": "Measuring …",
    "auf.pk": "Recycle Bin",
    "auf.pk.leer": "The Recycle Bin is empty.",
    "auf.pk.los": "Empty Recycle Bin …",
    "auf.temp": "Temporary files",
    "auf.temp.los": "Remove old ones …",
    "auf.temp.ansehen": "View folder",
    "auf.dl": "Downloads",
    "auf.dl.los": "Look through Downloads",
    "auf.dl.oeffnen": "Open folder",
    "auf.ruhe": "Hibernation (hiberfil.sys)",
    "auf.ruhe.text": "Windows keeps the memory for hibernation here. If you don’t use it, you can switch it off in the power options.",
    "auf.ruhe.los": "Open power options",
    "auf.ausl": "Page file",
    "auf.ausl.text": "Windows manages this file itself; Quarn leaves it alone.",
    "auf.alt": "Old Windows installation (Windows.old)",
    "auf.alt.text": "Leftovers of an earlier Windows version. Remove them with Windows’ cleanup recommendations.",
    "auf.win": "Windows’ own clean-up",
    "auf.win.text": "Storage Sense, cleanup recommendations and installed apps are in Windows’ settings.",
    "auf.win.speicher": "Storage Sense",
    "auf.win.empfehlungen": "Cleanup recommendations",
    "auf.win.apps": "Installed apps",
  },
};

// On Linux a few texts name the desktop's own things instead of Windows'.
const T_LINUX = {
  de: {
    "lw.system": "Systemlaufwerk",
    "start.schnell.uac": "Das System fragt dabei einmal nach dem Passwort, damit Quarn das Inhaltsverzeichnis des Laufwerks lesen darf. Sagst du Nein, sucht Quarn einfach normal (etwas langsamer).",
    "start.schnell.admin": "Quarn läuft schon mit Root-Rechten – der Schnellmodus läuft ohne Nachfrage.",
    "l.uac": "Bitte die Passwortabfrage beantworten …",
    "m.zeigen": "Im Dateimanager zeigen",
    "g.windows": "Gehört zum Betriebssystem",
    "g.programm": "Gehört zu einem installierten Programm – bitte über die Paketverwaltung deinstallieren",
    "g.system": "Systemdatei",
  },
  en: {
    "lw.system": "System drive",
    "start.schnell.uac": "The system will ask once for the password so that Quarn may read the drive’s index. If you say no, Quarn simply scans normally (a bit slower).",
    "start.schnell.admin": "Quarn already runs as root – fast mode runs without asking.",
    "l.uac": "Please answer the password prompt …",
    "m.zeigen": "Show in file manager",
    "g.windows": "Part of the operating system",
    "g.programm": "Part of an installed program – please uninstall it with the package manager",
    "g.system": "System file",
  },
};

let SPRACHE = "en";
let ADMIN = false;
let PLATTFORM = "windows";
let TRENNER = "\\";

if (typeof navigator !== "undefined") {
  SPRACHE = String(navigator.language || "").toLowerCase().startsWith("de") ? "de" : "en";
  if (/linux/i.test(String(navigator.platform || ""))) {
    PLATTFORM = "linux";
    TRENNER = "/";
  }
}

function spracheSetzen(s) {
  SPRACHE = s === "de" ? "de" : "en";
}
function plattformSetzen(p, trenner) {
  PLATTFORM = p === "linux" ? "linux" : "windows";
  TRENNER = typeof trenner === "string" && trenner.length === 1 ? trenner : PLATTFORM === "linux" ? "/" : "\\";
}

function hat(o, k) {
  return o != null && Object.prototype.hasOwnProperty.call(o, k);
}

function roherText(key) {
  if (PLATTFORM === "linux" && hat(T_LINUX[SPRACHE], key)) return T_LINUX[SPRACHE][key];
  if (hat(T[SPRACHE], key)) return T[SPRACHE][key];
  if (hat(T.de, key)) return T.de[key];
  return key;
}

// The text of a key with its placeholders filled. The replacer function
// inserts every value literally: "$&" or "$1" in a file name stays as it is.
function t(key, werte) {
  return roherText(key).replace(/\{([a-z_]+)\}/gi, (_, name) => (hat(werte, name) ? String(werte[name]) : ""));
}

function esc(v) {
  if (v === null || v === undefined) return "";
  return String(v).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
}

// ---- formats ------------------------------------------------------------

const formate = new Map();
function zahlFormat(stellen, hoechstens) {
  const k = SPRACHE + "|" + stellen + "|" + hoechstens;
  let f = formate.get(k);
  if (!f) {
    f = new Intl.NumberFormat(SPRACHE, { minimumFractionDigits: stellen, maximumFractionDigits: hoechstens });
    formate.set(k, f);
  }
  return f;
}

function alsZahl(v) {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
}

function zahl(v) {
  return zahlFormat(0, 0).format(alsZahl(v));
}

const EINHEITEN = ["KB", "MB", "GB", "TB", "PB"];

function groesse(v) {
  let n = alsZahl(v);
  if (Math.abs(n) < 1024) {
    const einheit = SPRACHE === "en" && n === 1 ? "Byte" : "Bytes";
    return zahl(n) + " " + einheit;
  }
  let i = -1;
  while (Math.abs(n) >= 1024 && i < EINHEITEN.length - 1) {
    n /= 1024;
    i++;
  }
  const a = Math.abs(n);
  const stellen = a < 10 ? 2 : a < 100 ? 1 : 0;
  return zahlFormat(stellen, stellen).format(n) + " " + EINHEITEN[i];
}

const datumFormate = {};
function datum(ms) {
  const n = alsZahl(ms);
  if (n <= 0) return "";
  let f = datumFormate[SPRACHE];
  if (!f) {
    f = datumFormate[SPRACHE] = new Intl.DateTimeFormat(SPRACHE === "de" ? "de-DE" : "en-US", {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
    });
  }
  return f.format(new Date(n));
}

function dauer(sekunden) {
  const s = Math.max(0, alsZahl(sekunden));
  if (s < 1) return zahlFormat(0, 2).format(s) + " s";
  if (s < 60) return zahlFormat(0, 1).format(s) + " s";
  const ganz = Math.round(s);
  return Math.floor(ganz / 60) + " min " + (ganz % 60) + " s";
}

function grundText(code, bytes) {
  return t("g." + code, { max: groesse(bytes === undefined || bytes === null ? 0 : bytes) });
}

function schutzText(zeile) {
  if (!zeile || !zeile.schutz) return "";
  if (zeile.eigen) return grundText(zeile.schutz);
  return t("g.enthaelt", { grund: grundText(zeile.schutz) });
}

// A share (0..1) as the percentage text of the tree: one decimal at most.
function anteilProzent(anteil) {
  return Math.round(alsZahl(anteil) * 1000) / 10;
}
function prozentText(prozent) {
  return zahlFormat(0, 1).format(prozent) + " %";
}

// A folder path and a name joined by one separator.
function pfadVerbinden(ordner, name, trenner) {
  const tr = trenner || TRENNER;
  if (ordner === undefined || ordner === null || ordner === "") return String(name);
  const o = String(ordner);
  return o.endsWith(tr) ? o + name : o + tr + name;
}

// Whether a scanned target is a whole drive: a drive root on Windows, a
// mount point of the drive list on Linux.
function ganzesLaufwerk(ziel, laufwerkPfade) {
  if (PLATTFORM === "linux") return !!laufwerkPfade && laufwerkPfade.has(ziel);
  return /^[A-Za-z]:\\$/.test(String(ziel));
}

// ---- what the start page shows of a drive --------------------------------

function laufwerkKarte(lw, schnellAn) {
  const gesamt = alsZahl(lw.gesamt);
  const frei = alsZahl(lw.frei);
  const belegt = Math.max(0, gesamt - frei);
  const anteil = gesamt > 0 ? (belegt / gesamt) * 100 : 0;
  const artText = t("lw." + lw.art);
  const kennung = lw.buchstabe ? lw.buchstabe + ":" : lw.pfad;
  const dateisystem = String(lw.dateisystem || "");
  return {
    // The four squares stand for Windows; Linux's system mount is a plain drive.
    symbol: lw.system && PLATTFORM === "windows" ? "windows" : lw.art === "netz" ? "netz" : lw.art === "wechsel" ? "usb" : "laufwerk",
    name: (lw.name ? lw.name : artText) + " (" + kennung + ")",
    art: [lw.system ? t("lw.system") : artText, dateisystem].filter((x) => x).join(" · "),
    fuell: Math.min(100, anteil).toFixed(1) + "%",
    voll: anteil > 90,
    frei: t("lw.frei", { frei: groesse(frei), gesamt: groesse(gesamt) }),
    schnell: !!schnellAn && dateisystem.toUpperCase() === "NTFS" && lw.art === "fest",
  };
}

// ---- what the running-scan page shows of a progress event ----------------

function fortschrittAnzeige(e) {
  const phase = String(e.phase || "");
  const a = {
    phase: t("l." + phase),
    zahl: "",
    zahlText: "l.dateien",
    groesseZeigen: false,
    groesse: "",
    fuell: null, // null: the bar moves without a fill level
    aktuell: phase === "normal" ? String(e.aktuell || "") : "",
  };
  const gesamt = alsZahl(e.gesamt);
  if ((phase === "schnell" || phase === "uac") && gesamt > 0) {
    const anteil = Math.min(100, (alsZahl(e.gelesen) / gesamt) * 100);
    a.zahl = Math.floor(anteil) + " %";
    a.zahlText = "l.prozent";
    a.fuell = anteil;
  } else {
    a.zahl = zahl(e.dateien);
    a.groesse = groesse(e.bytes);
    a.groesseZeigen = phase === "normal";
  }
  return a;
}

// ---- the summary's space bar ----------------------------------------------

function platzDaten(info, wurzelBelegt, ganz) {
  const gesamt = alsZahl(info && info.laufwerk_gesamt);
  if (gesamt <= 0) return null;
  const frei = alsZahl(info.laufwerk_frei);
  const belegt = Math.max(0, gesamt - frei);
  const hier = Math.min(alsZahl(wurzelBelegt), belegt);
  const sonst = belegt - hier;
  const legende = [{ klasse: "hier", text: t(ganz ? "z.lw-hier" : "z.hier"), groesse: groesse(hier) }];
  if (!(ganz && sonst < 0.005 * gesamt)) legende.push({ klasse: "sonst", text: t("z.sonst"), groesse: groesse(sonst) });
  legende.push({ klasse: "frei", text: t("z.frei"), groesse: groesse(frei) });
  return {
    hier: ((hier / gesamt) * 100).toFixed(2) + "%",
    sonst: ((sonst / gesamt) * 100).toFixed(2) + "%",
    legende,
  };
}

// The hints under the summary, joined by one space.
function hinweisText(a) {
  const teile = [];
  if (a.info && a.info.hinweis) teile.push(t("z." + a.info.hinweis));
  const gesperrt = alsZahl(a.gesperrt);
  if (gesperrt === 1) teile.push(t("z.gesperrt1"));
  else if (gesperrt > 1) teile.push(t("z.gesperrt", { n: zahl(gesperrt) }));
  const cloud = alsZahl(a.cloud);
  if (cloud > 0) teile.push(t("z.cloud", { n: zahl(cloud) }));
  return teile.join(" ");
}

// ---- the tree's visible rows ----------------------------------------------

// Walks the open folders depth-first from the root row. Entry rows carry
// {zeile, tiefe, eltern, anteil}; a folder with more children than were sent
// ends with a "more" row {mehr, tiefe, anzahl, groesse, eltern}.
function baumZeilenBauen(wurzel, offen, cache) {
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
function pfadAusKette(id, zeilenNach, elternVon, trenner) {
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
function bereichIds(sicht, von, bis) {
  const ids = new Set();
  const a = Math.min(von, bis);
  const b = Math.max(von, bis);
  for (let i = a; i <= b; i++) if (sicht[i] && sicht[i].zeile) ids.add(sicht[i].zeile.id);
  return ids;
}

// ---- symbols --------------------------------------------------------------

const SYMBOL = {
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

const ART_NAMEN = ["video", "bild", "musik", "archiv", "installation", "dokument", "programm", "sonst"];

// ---- what follows needs the document ----------------------------------------

const ZH = 32; // row height of the virtual lists

const Z = {
  ziel: null,
  lauf: 0,
  info: null,
  reiter: "ordner",
  sort: "groesse",
  cache: new Map(),
  offen: new Set([0]),
  sicht: [],
  wahl: { ordner: new Set(), dateien: new Set(), duplikate: new Set() },
  fokus: { ordner: 0 },
  anker: 0,
  dateien: [],
  dateiArt: "",
  dup: null,
  dupSicht: [],
  kachelWurzel: 0,
  kacheln: null,
  kachelAn: true,
  zeilenNach: new Map(),
  elternVon: new Map(),
};

// Page-internal bookkeeping beyond Z: which scan request is the newest, end
// events that arrived before the answer of `suchen`, the mount points of the
// last drive list, and a counter that makes answers of an older tree void.
const intern = { auftrag: 0, wartet: false, frueh: [], laufwerkPfade: new Set(), ergebnis: 0, stand: 0, messung: null };

function $(id) {
  return document.getElementById(id);
}

// Calls a function of a part of the page that may not be loaded; a missing
// one is skipped.
function spaeter(name, ...args) {
  const f = globalThis[name];
  return typeof f === "function" ? f(...args) : undefined;
}

function rufe(name, args) {
  const b = typeof window !== "undefined" ? window.__QUARN__ : undefined;
  if (!b || typeof b.rufe !== "function") return Promise.reject("keine_verbindung");
  try {
    return Promise.resolve(b.rufe(name, args || {}));
  } catch (e) {
    return Promise.reject(String(e));
  }
}

const merken = {
  lies(name, standard) {
    try {
      const w = window.localStorage.getItem("quarn." + name);
      if (w === null) return standard;
      return JSON.parse(w);
    } catch (_) {
      return standard;
    }
  },
  schreib(name, wert) {
    try {
      window.localStorage.setItem("quarn." + name, JSON.stringify(wert));
    } catch (_) {
      // full or switched off: the option is simply not remembered
    }
  },
};

// ---- frame ----------------------------------------------------------------

const SEITEN = ["start", "laeuft", "ergebnis", "nur-auf"];

function gezeigteSeite() {
  return SEITEN.find((s) => !$(s).classList.contains("versteckt")) || "";
}

function zeigeSeite(id) {
  for (const s of SEITEN) $(s).classList.toggle("versteckt", s !== id);
  $("kneu").classList.toggle("versteckt", id !== "ergebnis");
  $("kziel").classList.toggle("versteckt", id !== "ergebnis");
  $("kanders").classList.toggle("versteckt", id !== "ergebnis" && id !== "nur-auf");
  menueZu();
}

let meldungUhr = 0;
function melde(text, ms) {
  const el = $("meldung");
  el.textContent = text;
  el.classList.remove("versteckt");
  clearTimeout(meldungUhr);
  meldungUhr = setTimeout(() => el.classList.add("versteckt"), ms === undefined ? 6500 : ms);
}

// The modal confirmation; the caller builds `inhalt` from escaped texts.
function frage(o) {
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
function menueAn(x, y, eintraege) {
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

function menueZu() {
  const m = $("menue");
  if (m && !m.classList.contains("versteckt")) {
    m.classList.add("versteckt");
    m.innerHTML = "";
  }
}

function texte() {
  document.documentElement.lang = SPRACHE;
  for (const el of document.querySelectorAll("[data-t]")) el.textContent = t(el.getAttribute("data-t"));
}

// ---- start page --------------------------------------------------------------

function startSeite() {
  zeigeSeite("start");
  $("kziel").textContent = "";
  const ziel = $("laufwerke");
  ziel.innerHTML = "";
  $("schnell-hinweis").textContent = t(ADMIN ? "start.schnell.admin" : "start.schnell.uac") + " " + t("start.ziehen");
  return rufe("laufwerke")
    .catch(() => [])
    .then((liste) => {
      if (!Array.isArray(liste)) liste = [];
      intern.laufwerkPfade = new Set(liste.map((l) => l.pfad));
      ziel.innerHTML = liste
        .map((lw, i) => {
          const k = laufwerkKarte(lw, false);
          return (
            '<div class="laufwerk" role="button" tabindex="0" data-i="' + i + '" title="' + esc(lw.pfad) + '">' +
            '<span class="symbol">' + SYMBOL[k.symbol] + "</span>" +
            '<div class="lw-name">' + esc(k.name) + "</div>" +
            '<div class="lw-art">' + esc(k.art) + "</div>" +
            '<div class="lw-balken' + (k.voll ? " voll" : "") + '"><i style="width:' + k.fuell + '"></i></div>' +
            '<div class="lw-frei">' + esc(k.frei) + "</div></div>"
          );
        })
        .join("");
      const waehlen = (el) => {
        const lw = liste[Number(el.dataset.i)];
        if (!lw) return;
        const k = laufwerkKarte(lw, $("opt-schnell").checked);
        suchen(lw.pfad, true, k.schnell);
      };
      ziel.onclick = (e) => {
        const el = e.target.closest(".laufwerk");
        if (el) waehlen(el);
      };
      ziel.onkeydown = (e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        const el = e.target.closest(".laufwerk");
        if (!el) return;
        e.preventDefault();
        waehlen(el);
      };
    });
}

function ordnerWaehlen() {
  const b = window.__QUARN__;
  let p;
  try {
    p = Promise.resolve(b.ordnerWaehlen());
  } catch (e) {
    p = Promise.reject(e);
  }
  p.then(
    (pfad) => {
      if (pfad) suchen(String(pfad), $("opt-unter").checked, false);
    },
    (e) => melde(t("fehler.allgemein", { grund: String(e) }))
  );
}

function ablage(p) {
  const seite = gezeigteSeite();
  if (seite !== "start" && seite !== "ergebnis") return;
  const pfad = p && Array.isArray(p.paths) ? p.paths[0] : null;
  if (typeof pfad !== "string" || !pfad) return;
  suchen(pfad, $("opt-unter").checked, false);
}

// ---- scan progress -----------------------------------------------------------

function laeuftZeigen(ziel) {
  zeigeSeite("laeuft");
  $("l-titel").textContent = t("l.titel", { ziel });
  $("l-dateien").textContent = "0";
  $("l-dateien-text").textContent = t("l.dateien");
  $("l-groesse").textContent = groesse(0);
  $("l-groesse-feld").classList.remove("versteckt");
  $("l-phase").textContent = t("l.start");
  $("l-aktuell-text").textContent = "";
  $("l-balken").classList.add("unbestimmt");
  $("l-fuell").style.width = "";
}

function suchen(ziel, unterordner, schnell) {
  Z.ziel = { ziel, unterordner: !!unterordner, schnell: !!schnell };
  laeuftZeigen(ziel);
  const auftrag = ++intern.auftrag;
  intern.wartet = true;
  intern.frueh = [];
  return rufe("suchen", { ziel, unterordner: !!unterordner, schnell: !!schnell }).then(
    (nr) => {
      if (auftrag !== intern.auftrag) return;
      Z.lauf = nr;
      intern.wartet = false;
      // Events of this scan that came before its number.
      const frueh = intern.frueh;
      intern.frueh = [];
      for (const e of frueh) if (e.nr === nr) sucheEreignis(e);
    },
    (e) => {
      if (auftrag !== intern.auftrag) return;
      intern.wartet = false;
      intern.frueh = [];
      melde(e === "kein_ordner" ? t("ziehen.nur_ordner") : t("fehler.allgemein", { grund: String(e) }));
      startSeite();
    }
  );
}

function sucheEreignis(e) {
  if (!e || typeof e !== "object") return;
  // Scan numbers only grow: while the answer of `suchen` is outstanding, an
  // event with a newer number can only belong to the scan just requested.
  if (intern.wartet && typeof e.nr === "number" && e.nr > Z.lauf) {
    intern.frueh.push(e);
    return;
  }
  if (e.nr !== Z.lauf || gezeigteSeite() !== "laeuft") return;
  if (e.art === "fortschritt") {
    const a = fortschrittAnzeige(e);
    $("l-phase").textContent = a.phase;
    $("l-dateien").textContent = a.zahl;
    $("l-dateien-text").textContent = t(a.zahlText);
    $("l-groesse").textContent = a.groesse;
    $("l-groesse-feld").classList.toggle("versteckt", !a.groesseZeigen);
    $("l-balken").classList.toggle("unbestimmt", a.fuell === null);
    $("l-fuell").style.width = a.fuell === null ? "" : a.fuell + "%";
    $("l-aktuell-text").textContent = a.aktuell;
  } else if (e.art === "fertig") {
    intern.messung = { fertig: performance.now() };
    ergebnisZeigen();
  } else if (e.art === "abgebrochen") {
    startSeite();
  } else if (e.art === "fehler") {
    const grund = String(e.grund || "");
    melde(hat(T[SPRACHE], "fehler." + grund) ? t("fehler." + grund) : t("fehler.allgemein", { grund }));
    startSeite();
  }
}

// ---- result ------------------------------------------------------------------

function ergebnisZeigen() {
  intern.ergebnis++;
  intern.stand++;
  Z.cache = new Map();
  Z.offen = new Set([0]);
  Z.wahl = { ordner: new Set(), dateien: new Set(), duplikate: new Set() };
  Z.fokus.ordner = 0;
  Z.anker = 0;
  Z.sicht = [];
  Z.dateien = [];
  Z.dup = null;
  Z.dupSicht = [];
  Z.kachelWurzel = 0;
  Z.kacheln = null;
  Z.zeilenNach = new Map();
  Z.elternVon = new Map();
  spaeter("dupZuruecksetzen");
  $("dup-zaehler").textContent = "";
  $("baum").scrollTop = 0;
  $("baum-innen").innerHTML = "";
  zeigeSeite("ergebnis");
  return uebersichtLaden()
    .then(() => baumNeu())
    .then(() => {
      reiter(Z.reiter === "aufraeumen" ? "ordner" : Z.reiter);
      $("baum").focus({ preventScroll: true });
      gemalt("ergebnis");
    });
}

// Notes how long the result took since the scan's end event: until its
// layout is done, and until the next frame has been painted (read by the
// end-to-end tests).
function gemalt(was) {
  const m = intern.messung;
  if (!m) return;
  void document.body.offsetHeight;
  m[was + "Layout"] = performance.now() - m.fertig;
  if (typeof requestAnimationFrame !== "function") return;
  requestAnimationFrame(() =>
    setTimeout(() => {
      m[was] = performance.now() - m.fertig;
    }, 0)
  );
}

function uebersichtLaden() {
  const stand = intern.ergebnis;
  return rufe("uebersicht").then(
    (a) => {
      if (stand !== intern.ergebnis) return;
      Z.info = a;
      const info = a.info || {};
      $("kziel").textContent = info.ziel || "";
      $("kziel").title = info.ziel || "";
      $("z-groesse").textContent = groesse(a.wurzel ? a.wurzel.groesse : a.groesse);
      $("z-ort").textContent = t("z.in", { ziel: info.ziel || "" });
      $("z-details").textContent =
        t("z.details", { dateien: zahl(a.dateien), ordner: zahl(a.ordner), zeit: dauer(info.sekunden) }) +
        (info.modus === "schnell" ? t("z.schnell") : "");
      const hinweis = hinweisText(a);
      $("z-hinweis").textContent = hinweis;
      $("z-hinweis").classList.toggle("versteckt", !hinweis);
      const p = platzDaten(info, a.wurzel ? a.wurzel.belegt : a.belegt, ganzesLaufwerk(info.ziel, intern.laufwerkPfade));
      if (p) {
        $("z-platz").innerHTML = '<i class="hier" style="width:' + p.hier + '"></i><i class="sonst" style="width:' + p.sonst + '"></i>';
        $("z-legende").innerHTML = p.legende
          .map((l) => '<span><i class="punkt ' + l.klasse + '"></i>' + esc(l.text) + " " + esc(l.groesse) + "</span>")
          .join("");
      } else {
        $("z-platz").innerHTML = "";
        $("z-legende").innerHTML = "";
      }
      $("z-platz").classList.toggle("versteckt", !p);
      if (a.wurzel) Z.zeilenNach.set(0, a.wurzel);
    },
    (e) => {
      // Only without a result or with a broken tree: nothing to show here.
      if (stand !== intern.ergebnis) return;
      melde(t("fehler.allgemein", { grund: String(e) }));
      startSeite();
      throw e;
    }
  );
}

function reiter(name) {
  Z.reiter = name;
  for (const b of document.querySelectorAll(".reiter[data-reiter]")) {
    b.setAttribute("aria-selected", b.dataset.reiter === name ? "true" : "false");
  }
  for (const r of ["ordner", "dateien", "duplikate", "aufraeumen"]) $("p-" + r).classList.toggle("versteckt", r !== name);
  $("aktion").classList.toggle("versteckt", name === "aufraeumen");
  if (name === "ordner") {
    baumZeichnen();
    spaeter("kachelnLaden");
  } else if (name === "dateien") {
    if (!Z.dateien.length) spaeter("dateienLaden");
    else spaeter("dateienZeichnen");
  } else if (name === "duplikate") {
    spaeter("dupZeichnen");
  } else if (name === "aufraeumen") {
    spaeter("aufraeumenZeigen", $("auf-raster"));
  }
  spaeter("aktionZeigen");
}

// ---- folder tree -------------------------------------------------------------

function kinderLaden(id) {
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

function baumNeu() {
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

function baumSicht() {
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

function baumPfad(z) {
  return pfadAusKette(z.id, Z.zeilenNach, Z.elternVon, TRENNER);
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
  const offen = z.ordner && Z.offen.has(z.id) && Z.cache.has(z.id);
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

function baumZeichnen() {
  if (!Z.sicht.length || Z.reiter !== "ordner" || gezeigteSeite() !== "ergebnis") return;
  const liste = $("baum");
  const von = Math.max(0, Math.floor(liste.scrollTop / ZH) - 6);
  const bis = Math.min(Z.sicht.length, Math.ceil((liste.scrollTop + liste.clientHeight) / ZH) + 6);
  let h = "";
  for (let i = von; i < bis; i++) h += baumZeileHtml(Z.sicht[i], i);
  const innen = $("baum-innen");
  innen.innerHTML = h;
  kuerzen(innen);
  kopfAusrichten("ordner");
}

function aufZu(i, soll) {
  const s = Z.sicht[i];
  if (!s || !s.zeile || !s.zeile.ordner || !s.zeile.kinder) return Promise.resolve();
  const id = s.zeile.id;
  const offen = Z.offen.has(id) && Z.cache.has(id);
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

function fokusSetzen(i, modus) {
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
  const liste = $("baum");
  const oben = i * ZH;
  if (oben < liste.scrollTop) liste.scrollTop = oben;
  else if (oben + ZH > liste.scrollTop + liste.clientHeight) liste.scrollTop = oben + ZH - liste.clientHeight;
  baumZeichnen();
  spaeter("kachelMarkieren", false);
  spaeter("aktionZeigen");
}

function baumTaste(e) {
  if (!Z.sicht.length) return;
  const i = Z.fokus.ordner;
  const s = Z.sicht[i];
  const modus = e.shiftKey ? "bereich" : "einzeln";
  const seite = Math.max(1, Math.floor($("baum").clientHeight / ZH) - 1);
  switch (e.key) {
    case "ArrowDown":
      fokusSetzen(i + 1, modus);
      break;
    case "ArrowUp":
      fokusSetzen(i - 1, modus);
      break;
    case "PageDown":
      fokusSetzen(i + seite, modus);
      break;
    case "PageUp":
      fokusSetzen(i - seite, modus);
      break;
    case "Home":
      fokusSetzen(0, modus);
      break;
    case "End":
      fokusSetzen(Z.sicht.length - 1, modus);
      break;
    case "ArrowRight":
      if (s && s.zeile && s.zeile.ordner && !(Z.offen.has(s.zeile.id) && Z.cache.has(s.zeile.id))) aufZu(i, true);
      else fokusSetzen(i + 1);
      break;
    case "ArrowLeft":
      if (s && s.zeile && i > 0 && Z.offen.has(s.zeile.id) && Z.cache.has(s.zeile.id)) {
        aufZu(i, false);
      } else if (s) {
        const eltern = s.zeile ? Z.elternVon.get(s.zeile.id) : s.eltern;
        const j = Z.sicht.findIndex((x) => x.zeile && x.zeile.id === eltern);
        if (j >= 0) fokusSetzen(j);
      }
      break;
    case "Enter":
      aufZu(i);
      break;
    case " ":
      fokusSetzen(i, "umschalten");
      break;
    case "Delete":
      spaeter("wegFragen");
      break;
    case "ContextMenu":
      spaeter("menueZeigen", null, "ordner", i);
      break;
    default:
      return;
  }
  e.preventDefault();
}

function zeigeImBaum(id) {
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
    if (el) spaeter("menueZeigen", e, "ordner", Number(el.dataset.i));
  });
  for (const b of document.querySelectorAll("#baum-spalte .sortierer")) {
    b.addEventListener("click", () => {
      Z.sort = b.dataset.sort;
      merken.schreib("sort", Z.sort);
      baumNeu();
    });
  }
}

// ---- start-up ---------------------------------------------------------------

let groesseUhr = 0;

async function start() {
  try {
    const v = await rufe("vorgaben");
    if (v && (v.theme === "light" || v.theme === "dark")) document.documentElement.setAttribute("data-theme", v.theme);
    if (v && (v.lang === "de" || v.lang === "en")) spracheSetzen(v.lang);
    if (v && typeof v.admin === "boolean") ADMIN = v.admin;
    if (v && typeof v.plattform === "string") plattformSetzen(v.plattform, v.trenner);
  } catch (_) {
    // the system's theme, the webview's language, no administrator
  }
  document.documentElement.setAttribute("data-plattform", PLATTFORM);
  texte();
  spaltenStart();
  spaeter("artenLegende");

  const sort = merken.lies("sort", "groesse");
  Z.sort = ["groesse", "name", "dateien", "zeit"].includes(sort) ? sort : "groesse";
  Z.kachelAn = merken.lies("kachel", true) !== false;
  $("opt-schnell").checked = merken.lies("schnell", true) !== false;
  $("opt-unter").checked = merken.lies("unter", true) !== false;
  const dupmin = String(merken.lies("dupmin", "10485760"));
  if (Array.from($("dup-min").options).some((o) => o.value === dupmin)) $("dup-min").value = dupmin;
  const dupregel = String(merken.lies("dupregel", "alt"));
  if (Array.from($("dup-regel").options).some((o) => o.value === dupregel)) $("dup-regel").value = dupregel;
  $("opt-schnell").addEventListener("change", () => merken.schreib("schnell", $("opt-schnell").checked));
  $("opt-unter").addEventListener("change", () => merken.schreib("unter", $("opt-unter").checked));

  $("ordner-waehlen").addEventListener("click", ordnerWaehlen);
  $("nur-aufraeumen").addEventListener("click", () => {
    zeigeSeite("nur-auf");
    spaeter("aufraeumenZeigen", $("nur-auf-raster"));
  });
  $("nur-auf-zurueck").addEventListener("click", () => startSeite());
  $("kanders").addEventListener("click", () => startSeite());
  $("l-abbrechen").addEventListener("click", () => rufe("abbrechen").catch(() => {}));
  $("kneu").addEventListener("click", () => {
    if (Z.ziel) suchen(Z.ziel.ziel, Z.ziel.unterordner, Z.ziel.schnell);
  });
  for (const b of document.querySelectorAll(".reiter[data-reiter]")) b.addEventListener("click", () => reiter(b.dataset.reiter));
  baumVerdrahten();
  spaeter("listenKlick", $("dateiliste"), "dateien");
  spaeter("listenKlick", $("dup-liste"), "duplikate");

  $("kachel-spalte").classList.toggle("versteckt", !Z.kachelAn);
  $("kachel-auf").classList.toggle("versteckt", Z.kachelAn);
  $("kachel-zu").addEventListener("click", () => spaeter("kachelUmschalten", false));
  $("kachel-auf").addEventListener("click", () => spaeter("kachelUmschalten", true));
  if (typeof ResizeObserver === "function") {
    new ResizeObserver(() => {
      clearTimeout(groesseUhr);
      groesseUhr = setTimeout(() => {
        if (gezeigteSeite() !== "ergebnis") return;
        spaeter("kachelnLaden");
        baumZeichnen();
        spaeter("dateienZeichnen");
        spaeter("dupZeichnen");
      }, 120);
    }).observe($("ergebnis"));
  }
  if (window.matchMedia) {
    const dunkel = window.matchMedia("(prefers-color-scheme: dark)");
    const neu = () => spaeter("kachelZeichnen");
    if (dunkel.addEventListener) dunkel.addEventListener("change", neu);
  }

  document.addEventListener("mousedown", (e) => {
    if (!e.target.closest("#menue")) menueZu();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") menueZu();
  });
  window.addEventListener("blur", () => menueZu());
  document.addEventListener("contextmenu", (e) => {
    if (!e.target.closest("input, textarea, [contenteditable]")) e.preventDefault();
  });

  const b = window.__QUARN__;
  if (b && typeof b.hoere === "function") {
    b.hoere("suche", sucheEreignis);
    b.hoere("duplikate", (e) => spaeter("dupEreignis", e));
    b.hoere("ablage", ablage);
  }

  // A folder dropped while start-up was still running has started its scan:
  // the start page must not cover it.
  if (intern.auftrag === 0) await startSeite();
  try {
    await Promise.resolve(b && b.fensterZeigen && b.fensterZeigen());
  } catch (_) {
    // the shell shows the window itself after a while
  }
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    T, T_LINUX, t, esc, zahl, groesse, datum, dauer, grundText, schutzText, anteilProzent, prozentText, pfadVerbinden,
    ganzesLaufwerk, laufwerkKarte, fortschrittAnzeige, platzDaten, hinweisText, baumZeilenBauen, pfadAusKette, bereichIds,
    spracheSetzen, plattformSetzen,
    get SPRACHE() {
      return SPRACHE;
    },
  };
} else if (typeof document !== "undefined") {
  start();
}
