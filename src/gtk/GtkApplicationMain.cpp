#include "gtk/GtkApplicationMain.h"

#include "gtk/GtkAlert.h"
#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstSound.h"
#include "gtk/audio/SoundIdentity.h"
#include "gtk/program/CommandLine.h"
#include "gtk/program/ProgramIdentity.h"
#include "gtk/services/DesktopSystemVersion.h"
#include "gtk/services/DesktopWorkspace.h"
#include "gtk/services/MainLoopRunLoop.h"
#include "gtk/services/ShellApplication.h"
#include "gtk/services/SystemLog.h"
#include "gtk/support/GRef.h"
#include "gtk/support/Guard.h"
#include "gtk/webkit/GtkFlashPreferences.h"
#include "gtk/webkit/WebKitFlashViewFactory.h"
#include "gtk/window/GtkMainWindow.h"
#include "gtk/window/GtkScreens.h"
#include "posix/DirectoryBundle.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

// Start-up, in order:
//  0. parse the command line (help, version and usage errors end the
//     process here, before any window), adopt the application's id as
//     program name and window class, open the display and set the
//     window icon;
//  1. find the bundle around the executable and its interface file
//     Contents/Resources/MainMenu.ui, whose object "mainWindow" is the main
//     window (a GtkWindow) with a GtkLayout as its child, the content view;
//  2. create the controller and make the three connections: the
//     controller's window, the application's delegate and the window's
//     delegate; then awakeFromNib;
//  3. show the window and prepare the movie view's engine (its web
//     process, host page and player start while the rest goes on); once
//     it is on screen, an idle call of high priority
//     (ahead of every input event and of the window's first frame) runs
//     applicationDidFinishLaunching, so that launching sees the window on
//     screen and framed, before the user can act. On screen is mapped on
//     X11 (and framed by the window manager); on Wayland it is the first
//     configure event: GTK says the window is mapped as soon as it is
//     shown, before the compositor has seen it, and GDK holds back every
//     size asked for until the compositor has configured the window. A
//     launch before that, which sets the windowed size and goes full screen
//     at once, would leave GDK the interface file's size to return to, and
//     the window's first frame (where the compositor places it) at that
//     size;
//  4. run the main loop until Application::terminate or the close of the
//     window (when applicationShouldTerminateAfterLastWindowClosed says so).
//
// The services handed to the controller are made here, in one place.

namespace gtk {

namespace {

constexpr const char* kInterfaceFile = "MainMenu";
constexpr const char* kMainWindowID = "mainWindow";
constexpr const char* kDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";

// The process's exit status.
enum ExitStatus : int {
    ExitedNormally = 0,
    CouldNotStart = 1,
    UsageError = 2,
};

struct Launch {
    ShellApplication& application;
    bool finished = false;
    guint idle = 0;
};

gboolean finishLaunching(gpointer data)
{
    auto* launch = static_cast<Launch*>(data);
    launch->idle = 0;
    guarded("finishing the launch", [&] {
        if (!launch->finished && launch->application.delegate()) {
            launch->finished = true;
            launch->application.delegate()->applicationDidFinishLaunching(base::Notification { kDidFinishLaunchingNotification, &launch->application });
        }
    });
    return G_SOURCE_REMOVE;
}

gboolean onFirstOnScreen(GtkWidget* widget, GdkEvent*, gpointer data)
{
    return guarded("the main window coming on screen", FALSE, [&] {
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(onFirstOnScreen), data);
        auto* launch = static_cast<Launch*>(data);
        if (!launch->finished && !launch->idle)
            launch->idle = g_idle_add_full(G_PRIORITY_HIGH, finishLaunching, launch, nullptr);
        return FALSE;
    });
}

gboolean onDelete(GtkWidget* widget, GdkEvent*, gpointer data)
{
    return guarded("closing the main window", gboolean(TRUE), [&]() -> gboolean {
        // The window goes away, but stays in existence for the objects that
        // refer to it until the main loop has ended. It is the only window,
        // so closing it closes the last one.
        auto* application = static_cast<ShellApplication*>(data);
        gtk_widget_hide(widget);
        if (application->delegate() && application->delegate()->applicationShouldTerminateAfterLastWindowClosed(*application))
            application->terminate(nullptr);
        return TRUE;
    });
}

} // namespace

int applicationMain(int argc, char** argv, const MainControllerFactory& createController)
{
    // The program name that GLib takes from argv[0], unless --name gives another.
    g_autofree char* invokedAs = g_path_get_basename(argc > 0 && argv[0] ? argv[0] : "brindlewick");
    switch (parseCommandLine(argc, argv)) {
    case CommandLineAction::Run:
        break;
    case CommandLineAction::Exit:
        return ExitedNormally;
    case CommandLineAction::UsageError:
        return UsageError;
    }
    adoptApplicationID(invokedAs);

    SystemLog log;
    // Callbacks that fail say so in the log.
    ScopedCallbackLog callbackLog(log);

    std::optional<posix::DirectoryBundle> bundle = posix::DirectoryBundle::bundleOfExecutable();
    if (!bundle) {
        log.log("Cannot find the application bundle: the program must lie in <bundle>/Contents/MacOS");
        return CouldNotStart;
    }
    std::optional<std::string> interfacePath = bundle->pathForResource(kInterfaceFile, "ui");
    if (!interfacePath) {
        log.log("Cannot find the interface file " + bundle->bundlePath() + "/Contents/Resources/" + kInterfaceFile + ".ui");
        return CouldNotStart;
    }

    // GTK read its options with the command line; this opens the display.
    if (!gtk_init_check(nullptr, nullptr)) {
        log.log("Cannot open the display");
        return CouldNotStart;
    }
    // The application's own audio output, which autoaudiosink, and so the
    // playback of the learner's recording, picks from now on.
    if (!registerSoundOutput(applicationSoundOutput(log)))
        log.log("The audio output cannot be registered with GStreamer");
    setDefaultWindowIcon(*bundle, log);

    GRef<GtkBuilder> builder = adopt(gtk_builder_new());
    g_autoptr(GError) error = nullptr;
    if (!gtk_builder_add_from_file(builder.get(), interfacePath->c_str(), &error)) {
        log.log("Cannot load the interface file " + *interfacePath + ": " + (error ? error->message : "unknown error"));
        return CouldNotStart;
    }
    GObject* windowObject = gtk_builder_get_object(builder.get(), kMainWindowID);
    GtkWidget* contentWidget = windowObject && GTK_IS_WINDOW(windowObject) ? gtk_bin_get_child(GTK_BIN(windowObject)) : nullptr;
    if (!contentWidget || !GTK_IS_LAYOUT(contentWidget)) {
        log.log("The interface file " + *interfacePath + " has no main window \"" + kMainWindowID + "\" holding a GtkLayout");
        return CouldNotStart;
    }
    GtkWindow* gtkWindow = GTK_WINDOW(windowObject);

    base::NotificationCenter notificationCenter;
    ShellApplication application;
    MainLoopRunLoop runLoop(log);
    MonitorScreenList screens;
    DesktopSystemVersion systemVersion;
    GtkFlashPreferences flashPreferences;
    WebKitFlashViewFactory flashViews(flashPreferences, *bundle, log);
    DesktopWorkspace workspace(log);
    GtkAlertFactory alerts(gtkWindow);
    GstSoundFactory sounds(log);
    GstAudioRecorderFactory audioRecorders(log);

    {
        MainWindow window(gtkWindow, GTK_LAYOUT(contentWidget), notificationCenter);
        platform::Platform platform {
            application,
            runLoop,
            log,
            notificationCenter,
            screens,
            systemVersion,
            *bundle,
            flashPreferences,
            flashViews,
            workspace,
            alerts,
            sounds,
            audioRecorders,
        };
        // Destroyed before the window it refers to.
        std::unique_ptr<MainController> controller = createController(platform, window);

        application.setDelegate(&controller->applicationDelegate());
        window.setDelegate(&controller->windowDelegate());
        controller->awakeFromNib();

        Launch launch { application };
        const char* onScreenSignal = isWaylandDisplay(gtk_widget_get_display(GTK_WIDGET(gtkWindow))) ? "configure-event" : "map-event";
        g_signal_connect(gtkWindow, onScreenSignal, G_CALLBACK(onFirstOnScreen), &launch);
        g_signal_connect(gtkWindow, "delete-event", G_CALLBACK(onDelete), &application);
        gtk_widget_show_all(GTK_WIDGET(gtkWindow));
        // The window's map request goes out first; then the web process,
        // host page and player start while the window manager frames the
        // window and launching reads the archive's index.
        gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(gtkWindow)));
        flashViews.prepareView();

        application.run();

        g_signal_handlers_disconnect_by_data(gtkWindow, &launch);
        if (launch.idle)
            g_source_remove(launch.idle);
        g_signal_handlers_disconnect_by_data(gtkWindow, &application);
        window.setDelegate(nullptr);
        application.setDelegate(nullptr);
        controller.reset();
    }

    gtk_widget_destroy(GTK_WIDGET(gtkWindow));
    return ExitedNormally;
}

} // namespace gtk
