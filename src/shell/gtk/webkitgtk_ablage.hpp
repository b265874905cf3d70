#pragma once
// WebKitGTK hands dropped files to the page without their paths: a drag that
// carries a uri list is taken from GTK before the view's own handling, and
// its local paths are reported here instead.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

// Paths of a text/uri-list: local files only, in their order.
std::vector<std::string> uris_zu_pfaden(char** uris);

// Connects the drag signals of `ansicht`; `melden` gets the paths of each drop.
void ablage_abfangen(GtkWidget* ansicht, std::function<void(const std::vector<std::string>&)> melden);
