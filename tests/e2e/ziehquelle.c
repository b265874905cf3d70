/* A drag source for the end-to-end tests: a small window in the top left
 * corner of the screen that offers the file URIs given as arguments as
 * text/uri-list, as a file manager would. xdotool drags from it. */
#include <gtk/gtk.h>

static char** uris;

static void daten_geben(GtkWidget* w, GdkDragContext* ctx, GtkSelectionData* daten, guint info, guint zeit,
                        gpointer p) {
    (void)w, (void)ctx, (void)info, (void)zeit, (void)p;
    gtk_selection_data_set_uris(daten, uris);
}

static void fertig(GtkWidget* w, GdkDragContext* ctx, gpointer p) {
    (void)w, (void)ctx, (void)p;
    g_print("gezogen\n");
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    uris = g_new0(char*, argc);
    for (int i = 1; i < argc; ++i)
        uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);

    GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenster), "ziehquelle");
    gtk_window_set_decorated(GTK_WINDOW(fenster), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(fenster), 120, 80);
    gtk_window_move(GTK_WINDOW(fenster), 0, 0);
    GtkWidget* feld = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(feld), gtk_label_new("ziehen"));
    gtk_container_add(GTK_CONTAINER(fenster), feld);
    GtkTargetEntry ziel = {"text/uri-list", 0, 0};
    gtk_drag_source_set(feld, GDK_BUTTON1_MASK, &ziel, 1,
                        GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);
    g_signal_connect(feld, "drag-data-get", G_CALLBACK(daten_geben), NULL);
    g_signal_connect(feld, "drag-end", G_CALLBACK(fertig), NULL);
    g_signal_connect(fenster, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(fenster);
    g_print("bereit\n");
    gtk_main();
    return 0;
}
