/*
 * Picks the embedded files whose path starts with symbol/quarn-, unpacks and decodes each as PNG,
 * and gives the window those that could be read as its icon list.
 */
#include "shell/gtk/fenster_symbol_gtk.hpp"

#include <string_view>

#include "shell/seiten.hpp"

namespace {

GdkPixbuf* bild_laden(const SeitenDatei& d) {
    auto png = seite_entpacken(d);
    if (!png) return nullptr;
    GdkPixbufLoader* l = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!l) return nullptr;
    GdkPixbuf* bild = nullptr;
    if (gdk_pixbuf_loader_write(l, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(l, nullptr)) {
        bild = gdk_pixbuf_loader_get_pixbuf(l);
        // The loader owns its pixbuf; the extra reference keeps the image alive after the loader
        // is released.
        if (bild) g_object_ref(bild);
    } else {
        gdk_pixbuf_loader_close(l, nullptr);
    }
    g_object_unref(l);
    return bild;
}

} // namespace

int fenster_symbole_setzen(GtkWindow* fenster) {
    constexpr std::string_view VORSILBE = "symbol/quarn-";
    GList* liste = nullptr;
    int anzahl = 0;
    for (std::size_t i = 0; i < SEITEN_ANZAHL; ++i) {
        std::string_view pfad = SEITEN_DATEIEN[i].pfad ? SEITEN_DATEIEN[i].pfad : "";
        if (pfad.substr(0, VORSILBE.size()) != VORSILBE) continue;
        if (GdkPixbuf* bild = bild_laden(SEITEN_DATEIEN[i])) {
            liste = g_list_append(liste, bild);
            ++anzahl;
        }
    }
    if (liste) gtk_window_set_icon_list(fenster, liste);
    // GTK keeps its own list and references, so this drops only those taken by bild_laden. A null
    // list is allowed.
    g_list_free_full(liste, g_object_unref);
    return anzahl;
}
