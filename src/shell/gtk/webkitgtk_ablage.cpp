#include "shell/gtk/webkitgtk_ablage.hpp"

#include <cstring>

namespace {

struct Abfang {
    std::function<void(const std::vector<std::string>&)> melden;
    bool angefragt = false;
};

bool zieht_uris(GdkDragContext* ctx) {
    GdkAtom uri_liste = gdk_atom_intern_static_string("text/uri-list");
    for (GList* l = gdk_drag_context_list_targets(ctx); l; l = l->next)
        if (GDK_POINTER_TO_ATOM(l->data) == uri_liste) return true;
    return false;
}

} // namespace

std::vector<std::string> uris_zu_pfaden(char** uris) {
    std::vector<std::string> pfade;
    for (char** u = uris; u && *u; ++u) {
        gchar* host = nullptr;
        gchar* p = g_filename_from_uri(*u, &host, nullptr);
        bool lokal = !host || !*host || std::strcmp(host, "localhost") == 0;
        if (p && lokal) pfade.emplace_back(p);
        g_free(p);
        g_free(host);
    }
    return pfade;
}

void ablage_abfangen(GtkWidget* w, std::function<void(const std::vector<std::string>&)> melden) {
    // Lives as long as the view, which lives until the process ends.
    auto* abfang = new Abfang{std::move(melden)};
    g_signal_connect(w, "drag-motion",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint zeit) -> gboolean {
                         if (!zieht_uris(ctx)) return FALSE;
                         gdk_drag_status(ctx, GDK_ACTION_COPY, zeit);
                         g_signal_stop_emission_by_name(w, "drag-motion");
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(w, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, guint) {
                         if (zieht_uris(ctx)) g_signal_stop_emission_by_name(w, "drag-leave");
                     }),
                     nullptr);
    g_signal_connect(
        w, "drag-drop",
        G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint zeit, gpointer p) -> gboolean {
            if (!zieht_uris(ctx)) return FALSE;
            static_cast<Abfang*>(p)->angefragt = true;
            gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), zeit);
            g_signal_stop_emission_by_name(w, "drag-drop");
            return TRUE;
        }),
        abfang);
    g_signal_connect(w, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* daten,
                                    guint, guint zeit, gpointer p) {
                         auto* abfang = static_cast<Abfang*>(p);
                         if (!abfang->angefragt) return;
                         abfang->angefragt = false;
                         gchar** uris = gtk_selection_data_get_uris(daten);
                         auto pfade = uris_zu_pfaden(uris);
                         g_strfreev(uris);
                         gtk_drag_finish(ctx, !pfade.empty(), FALSE, zeit);
                         g_signal_stop_emission_by_name(w, "drag-data-received");
                         abfang->melden(pfade);
                     }),
                     abfang);
}
