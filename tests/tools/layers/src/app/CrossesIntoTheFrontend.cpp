#include "app/Fine.h"
#include "gtk/window/GtkMainWindow.h"
