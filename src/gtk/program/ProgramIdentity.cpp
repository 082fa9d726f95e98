/*
 * Gives the process one identity, built from two compile-time strings, and an icon to go with it.
 * The program name, the window class and the icon lookup share the same id. The names are set
 * first; the icon comes later because it asks the default icon theme, which needs the open
 * display.
 */
#include "gtk/program/ProgramIdentity.h"

#include "gtk/support/GRef.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace gtk {

namespace {

constexpr const char* kBundleIconFolder = "/Contents/Resources/AppIcon";

// The window class GDK makes of a program name when --class gives none:
// the name with its first letter in upper case.
std::string defaultClassFor(std::string name)
{
    // The cast keeps toupper() defined for bytes above 127.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

} // namespace

const char* applicationID()
{
    return BRINDLEWICK_APP_ID;
}

const char* applicationName()
{
    return BRINDLEWICK_APP_NAME;
}

void adoptApplicationID(const std::string& invokedAs)
{
    g_set_application_name(applicationName());
    const char* name = g_get_prgname();
    if (!name || invokedAs == name)
        g_set_prgname(applicationID());
    const char* windowClass = gdk_get_program_class();
    // Compared in its derived form: invoked as "course", GDK's own default is "Course", and a
    // different class was chosen by --class and stays.
    if (!windowClass || defaultClassFor(invokedAs) == windowClass)
        gdk_set_program_class(applicationID());
}

void setDefaultWindowIcon(const platform::Bundle& bundle, platform::Log& log)
{
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), applicationID())) {
        gtk_window_set_default_icon_name(applicationID());
        return;
    }

    std::string folder = bundle.bundlePath() + kBundleIconFolder;
    std::vector<std::string> files;
    // A folder that cannot be opened gives null, which leads to the log line below.
    g_autoptr(GDir) directory = g_dir_open(folder.c_str(), 0, nullptr);
    if (directory) {
        while (const char* name = g_dir_read_name(directory)) {
            if (g_str_has_suffix(name, ".png"))
                files.push_back(folder + "/" + name);
        }
    }
    // Directory order is arbitrary; sorting makes it repeatable, though by text: "128.png"
    // precedes "16.png".
    std::sort(files.begin(), files.end());
    std::vector<GRef<GdkPixbuf>> icons;
    for (const std::string& file : files) {
        g_autoptr(GError) error = nullptr;
        // A file that fails to load is logged and skipped; the others still count.
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(file.c_str(), &error))
            icons.push_back(adopt(icon));
        else
            log.log("Cannot load the window icon " + file + ": " + error->message);
    }
    if (icons.empty()) {
        log.log(std::string("No window icon: the icon theme has no icon ") + applicationID() + " and " + folder + " holds none");
        return;
    }
    GList* list = nullptr;
    for (const GRef<GdkPixbuf>& icon : icons)
        list = g_list_append(list, icon.get());
    // The window keeps its own references.
    gtk_window_set_default_icon_list(list);
    // Frees only the list's nodes; `icons` releases the pixbufs.
    g_list_free(list);
}

} // namespace gtk
