#include "gtk/GtkApplicationMain.h"

#include "gtk/GtkAlert.h"
#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstSound.h"
#include "gtk/audio/SoundIdentity.h"
#include "gtk/program/CommandLine.h"
#include "gtk/program/LaunchToken.h"
#include "gtk/program/ProgramIdentity.h"
#include "gtk/services/ApplicationInstance.h"
#include "gtk/services/DesktopSystemVersion.h"
#include "gtk/services/DesktopWorkspace.h"
#include "gtk/services/MainLoopRunLoop.h"
#include "gtk/services/ShellApplication.h"
#include "gtk/services/SystemLog.h"
#include "gtk/services/TerminationSignals.h"
#include "gtk/support/GRef.h"
#include "gtk/support/Guard.h"
#include "gtk/webkit/GtkFlashPreferences.h"
#include "gtk/webkit/WebKitFlashViewFactory.h"
#include "gtk/window/GtkMainWindow.h"
#include "gtk/window/GtkScreens.h"
#include "posix/DirectoryBundle.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Start-up, in order:
//  0. take the launch's token from the environment, parse the command line
//     (help, version and usage errors end the process here, before any
//     window), adopt the application's id as program name and window
//     class, find the bundle around the executable and its interface file
//     Contents/Resources/MainMenu.ui, and open the display;
//  1. own the application's id on the session bus (ApplicationInstance).
//     A later start on the same bus hands over to the running course,
//     which presents its window, and ends here with status 0, before it
//     touches the window, the movie or the recording. From here on
//     SIGTERM, SIGINT and SIGHUP close the window as its close button
//     does. Set the window icon;
//  2. load the interface file, whose object "mainWindow" is the main
//     window (a GtkWindow) with a GtkLayout as its child, the content
//     view; create the controller and make the three connections: the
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
//     window (when applicationShouldTerminateAfterLastWindowClosed says so),
//     presenting the window whenever a later launch asks;
//  5. tear down: the controller goes (a recording under way is finished
//     and kept, as "Stop" would finish it), then the window.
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

// Closes the main window as its close button does. The window goes away,
// but stays in existence for the objects that refer to it until the main
// loop has ended. It is the only window, so closing it closes the last one.
void closeMainWindow(GtkWidget* window, ShellApplication& application)
{
    gtk_widget_hide(window);
    if (application.delegate() && application.delegate()->applicationShouldTerminateAfterLastWindowClosed(application))
        application.terminate(nullptr);
}

// Ends what runs modally over the main window (the microphone alert): a
// dialog's own loop ends when the dialog is hidden, and the call that ran
// it returns.
void closeModalWindows(GtkWidget* mainWindow)
{
    GList* toplevels = gtk_window_list_toplevels();
    std::vector<GRef<GtkWidget>> modal;
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (widget != mainWindow && gtk_window_get_modal(GTK_WINDOW(widget)) && gtk_widget_get_visible(widget))
            modal.push_back(retain(widget));
    }
    g_list_free(toplevels);
    for (const GRef<GtkWidget>& widget : modal)
        gtk_widget_hide(widget.get());
}

gboolean onDelete(GtkWidget* widget, GdkEvent*, gpointer data)
{
    return guarded("closing the main window", gboolean(TRUE), [&]() -> gboolean {
        closeMainWindow(widget, *static_cast<ShellApplication*>(data));
        return TRUE;
    });
}

// A later launch: the main window comes to the front as it is, full screen
// or windowed (a minimised one comes back), and takes the focus, with the
// launch's token that GTK has given the display. Nothing once the window
// has closed and the application is ending.
void presentMainWindow(GtkWindow* window, const ShellApplication& application, platform::Log& log)
{
    if (application.isTerminated() || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return;
    log.log("Another launch brings the window to the front");
    gtk_window_present(window);
}

} // namespace

int applicationMain(int argc, char** argv, const MainControllerFactory& createController)
{
    // Before GTK reads the environment.
    LaunchTokens launchTokens = takeLaunchTokens();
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
    GdkDisplay* display = gdk_display_get_default();
    std::optional<std::string> launchToken = launchTokenFor(launchTokens, display);

    ApplicationInstance instance(applicationID(), log);
    switch (instance.start(launchToken)) {
    case ApplicationInstance::Role::Primary:
        break;
    case ApplicationInstance::Role::HandedOver:
        return ExitedNormally;
    case ApplicationInstance::Role::HandOverFailed:
        return CouldNotStart;
    }

    // The end of the session, Ctrl-C and a closed terminal end the
    // application as the close of its window does, an alert that waits
    // for its OK included; should the delegate keep the application
    // running after that, it ends all the same.
    ShellApplication application;
    GtkWidget* mainWindow = nullptr;
    TerminationSignals terminationSignals([&](const char* name) {
        if (application.isTerminated())
            return;
        log.log(std::string("Ending on ") + name);
        closeModalWindows(mainWindow);
        if (mainWindow)
            closeMainWindow(mainWindow, application);
        if (!application.isTerminated())
            application.terminate(nullptr);
    });

    useLaunchTokenForFirstWindow(display, launchToken);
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
    mainWindow = GTK_WIDGET(gtkWindow);

    base::NotificationCenter notificationCenter;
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
        // The application knows its window (on X11 the window names the
        // application's id and bus name for the desktop).
        if (GtkApplication* gtkApplication = instance.gtkApplication())
            gtk_window_set_application(gtkWindow, gtkApplication);
        instance.setActivationHandler([&] { presentMainWindow(gtkWindow, application, log); });
        gtk_widget_show_all(GTK_WIDGET(gtkWindow));
        // The window's map request goes out first; then the web process,
        // host page and player start while the window manager frames the
        // window and launching reads the archive's index.
        gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(gtkWindow)));
        flashViews.prepareView();

        application.run();

        instance.setActivationHandler(nullptr);
        g_signal_handlers_disconnect_by_data(gtkWindow, &launch);
        if (launch.idle)
            g_source_remove(launch.idle);
        g_signal_handlers_disconnect_by_data(gtkWindow, &application);
        window.setDelegate(nullptr);
        application.setDelegate(nullptr);
        controller.reset();
    }

    mainWindow = nullptr;
    gtk_widget_destroy(GTK_WIDGET(gtkWindow));
    return ExitedNormally;
}

} // namespace gtk
