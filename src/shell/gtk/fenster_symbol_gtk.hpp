#pragma once
// The window's icon list on Linux: the program's icon at every size that is
// embedded with the page files (symbol/quarn-N.png), so the window manager
// and the task bar pick the size they draw.
#include <gtk/gtk.h>

// Sets the list on `fenster`; answers how many sizes it holds (0: none
// embedded or none readable, and the window keeps the toolkit's icon).
int fenster_symbole_setzen(GtkWindow* fenster);
