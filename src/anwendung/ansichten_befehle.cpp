// The bodies of the tree views and of the defaults: the dispatcher's tree
// prelude, then the view over the tree held for reading.
#include "anwendung/befehle.hpp"
#include "kern/ansichten.hpp"
#include "kern/groesste.hpp"
#include "kern/kachel.hpp"
#include "kern/kinder.hpp"
#include "plattform/plattform.hpp"

namespace {

Antwort antwort_aus(Ergebnis<std::string> e) {
    return e ? Antwort::wert(std::move(e.wert())) : Antwort::fehler(e.fehler());
}

std::optional<std::string_view> sicht(const std::optional<std::string>& t) {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

} // namespace

Antwort befehl_uebersicht(Aufruf& a) {
    // The summary is stored with the tree: both belong to the same scan.
    auto baum = baum_lesen(a.z);
    if (!baum) return Antwort::fehler(baum.fehler());
    return Antwort::wert(uebersicht_antwort(baum.wert().baum(), baum.wert().info()));
}

Antwort befehl_kinder(Aufruf& a) {
    auto baum = baum_lesen(a.z);
    if (!baum) return Antwort::fehler(baum.fehler());
    return antwort_aus(
        kinder_antwort(baum.wert().baum(), a.arg.u32("id"), sicht(a.arg.text_optional("sortierung"))));
}

Antwort befehl_eintrag(Aufruf& a) {
    auto baum = baum_lesen(a.z);
    if (!baum) return Antwort::fehler(baum.fehler());
    return antwort_aus(eintrag_antwort(baum.wert().baum(), a.arg.u32("id")));
}

Antwort befehl_pfad(Aufruf& a) {
    auto baum = baum_lesen(a.z);
    if (!baum) return Antwort::fehler(baum.fehler());
    return antwort_aus(pfad_antwort(baum.wert().baum(), a.arg.u32("id")));
}

Antwort befehl_kacheln(Aufruf& a) {
    auto baum = baum_lesen(a.z);
    if (!baum) return Antwort::fehler(baum.fehler());
    return antwort_aus(
        kacheln_antwort(baum.wert().baum(), a.arg.u32("id"), a.arg.f32("breite"), a.arg.f32("hoehe")));
}

Antwort befehl_groesste(Aufruf& a) {
    // The clock is read once, before the lock.
    GroessteAuftrag auftrag;
    auftrag.jetzt = jetzt_filetime();
    const auto& art = a.arg.text_optional("art");
    auftrag.art = sicht(art);
    auftrag.alt = a.arg.wahrheit("alt");
    auftrag.alle = a.arg.wahrheit("alle");
    auto baum = baum_lesen(a.z);
    if (!baum) return Antwort::fehler(baum.fehler());
    return antwort_aus(groesste_antwort(baum.wert().baum(), auftrag));
}

Antwort befehl_vorgaben(Aufruf& a) {
    return Antwort::wert(vorgaben_antwort(a.z.argumente, schnell_ohne_nachfrage()));
}
