// The command dispatcher: chooses a command by its name, decodes its
// arguments by the kinds of its row, runs its body and answers exactly once.
#include "anwendung/verteiler.hpp"

#include "anwendung/anwendung.hpp"
#include "anwendung/aufgaben.hpp"
#include "anwendung/befehle.hpp"

namespace {

using A = Argart;

// The 22 commands. Arguments are decoded in the order of their row.
//
// `zeigen`, `papierkorb_leeren` and the other shell operations wait for the
// system's desktop (a program start, the file manager, D-Bus), `laufwerke`
// for every mounted file system to answer (a network mount can take its
// time), and the delete check asks the file system about every entry (a dead
// network mount blocks such a call); they run off the main thread like the
// three long tasks, so that the window stays responsive meanwhile. So does
// `duplikate`, whose answer for a large tree runs to many megabytes.
// `suchen` and `duplikate_starten` change their slots here, in the order the
// page sent them, and leave the rest to their own threads: the target check
// of `suchen` (a dead network mount blocks it), the candidate list of the
// duplicate search (every file of the tree and its path).
const std::vector<Befehl>& befehle() {
    static const std::vector<Befehl> tabelle = {
        {"laufwerke", {}, Ablauf::aufgabe, befehl_laufwerke},
        {"suchen",
         {{"ziel", A::text}, {"unterordner", A::wahrheit}, {"schnell", A::wahrheit}},
         Ablauf::haupt,
         befehl_suchen},
        {"abbrechen", {}, Ablauf::haupt, befehl_abbrechen},
        {"uebersicht", {}, Ablauf::haupt, befehl_uebersicht},
        {"kinder", {{"id", A::u32}, {"sortierung", A::text_optional}}, Ablauf::haupt, befehl_kinder},
        {"eintrag", {{"id", A::u32}}, Ablauf::haupt, befehl_eintrag},
        {"pfad", {{"id", A::u32}}, Ablauf::haupt, befehl_pfad},
        {"kacheln", {{"id", A::u32}, {"breite", A::f32}, {"hoehe", A::f32}}, Ablauf::haupt, befehl_kacheln},
        {"groesste",
         {{"art", A::text_optional}, {"alt", A::wahrheit}, {"alle", A::wahrheit}},
         Ablauf::haupt,
         befehl_groesste},
        {"duplikate_starten", {{"min", A::u64}}, Ablauf::haupt, befehl_duplikate_starten},
        {"duplikate_abbrechen", {}, Ablauf::haupt, befehl_duplikate_abbrechen},
        {"duplikate", {}, Ablauf::aufgabe, befehl_duplikate},
        {"loeschen_pruefen", {{"ids", A::u32_liste}}, Ablauf::aufgabe, befehl_loeschen_pruefen},
        {"loeschen", {{"ids", A::u32_liste}, {"duplikate", A::wahrheit}}, Ablauf::aufgabe, befehl_loeschen},
        {"zeigen", {{"id", A::u32}}, Ablauf::aufgabe, befehl_zeigen},
        {"oeffnen", {{"id", A::u32}}, Ablauf::aufgabe, befehl_oeffnen},
        {"aufraeumorte", {}, Ablauf::aufgabe, befehl_aufraeumorte},
        {"papierkorb_leeren", {}, Ablauf::aufgabe, befehl_papierkorb_leeren},
        {"temp_leeren", {}, Ablauf::aufgabe, befehl_temp_leeren},
        {"ordner_oeffnen", {{"welcher", A::text}}, Ablauf::aufgabe, befehl_ordner_oeffnen},
        {"windows_oeffnen", {{"ziel", A::text}}, Ablauf::aufgabe, befehl_windows_oeffnen},
        {"vorgaben", {}, Ablauf::haupt, befehl_vorgaben},
    };
    return tabelle;
}

} // namespace

std::span<const Befehl> befehlstabelle() {
    return befehle();
}

const Befehl* befehl_finden(std::string_view name) {
    // Byte for byte: another case, a prefix or a letter more is not a command.
    for (const Befehl& b : befehle())
        if (b.name == name) return &b;
    return nullptr;
}

bool befehl_verteilen(Zustand& z, Shell& shell, std::string_view name, std::string_view argumente,
                      std::unique_ptr<Antworter> antwort) {
    const Befehl* befehl = befehl_finden(name);
    // Not the program's: released unanswered, the shell refuses the call.
    if (!befehl) return false;

    auto stelle = std::make_shared<Antwortstelle>(std::move(antwort));
    // Nothing runs, no lock is taken and no thread started before every
    // argument has decoded.
    auto args = argumente_lesen(befehl->name, befehl->argumente, argumente);
    if (!args) {
        stelle->geben(Antwort::fehler(args.fehler()));
        return true;
    }
    Koerper koerper = befehl->koerper;
    if (befehl->ablauf == Ablauf::aufgabe) {
        aufgabe_starten(
            z, shell,
            [&z, &shell, koerper, werte = std::move(args.wert())]() {
                Aufruf aufruf{z, shell, werte};
                return koerper(aufruf);
            },
            stelle);
        return true;
    }
    Aufruf aufruf{z, shell, args.wert(), stelle};
    Antwort ergebnis = sicher_ausfuehren([&] { return koerper(aufruf); });
    if (!ergebnis.selbst) stelle->geben(ergebnis);
    return true;
}
