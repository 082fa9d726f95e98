#include "platform/gtk/GtkApplicationMain.h"

int main(int argc, char** argv)
{
    return platform::gtk::applicationMain(argc, argv);
}
