// The alert as a real GTK dialog on an Xvfb of the test's own. The test plays
// the user: a timer finds the dialog while gtk_dialog_run waits, reads it,
// and closes it.

#include "FakePlatform.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstSound.h"
#include "gtk/GtkAlert.h"
#include "support/GtkDisplay.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "support/Xvfb.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

using namespace base;
using namespace platform;
using namespace testsupport;

namespace {

// Puts up real message dialogs and checks what a user would see and what closing them returns. A
// test describes the user in a User value and starts a timer on actAsUser before making the call
// that blocks. The timer then fires inside the dialog's own loop, copies what is shown into the
// User and closes the dialog, which lets the blocked call return. Only then does the test compare
// what was copied. The tests share one display, opened once for the suite; the last one reaches
// the dialog through the controller instead of calling the alert directly.
const char* const kInformative = "Please make sure your microphone is connected. This Pendrovale app can't make recordings unless you grant permission for access to your microphone. Please go to Security & Privacy Preferences of your computer and grant this permission.";

// What the user saw of the dialog.
struct SeenDialog {
    // Stays false if the timer gave up before a dialog appeared. Tests assert on it first, because
    // the other fields would then hold just their defaults.
    bool found = false;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    std::string text;
    std::string secondaryText;
    bool modal = false;
    GtkWindow* transientFor = nullptr;
    std::vector<std::string> buttons;
    // Log lines written before the dialog was closed.
    std::size_t logLinesWhileOpen = 0;
};

enum class Closing { PressFirstButton, CloseWindow };

// The timer holds a plain pointer to this, so it must outlive the blocking call. The tests keep it
// on their stack for that time.
struct User {
    Closing closing;
    SeenDialog seen;
    // May be null, in which case the count of log lines stays 0.
    const fakes::FakeLog* log = nullptr;
    int tries = 0;
};

// Gives null when no message dialog is on screen. One that has been created but not yet mapped is
// passed over, so the user does not act before the dialog is shown. The list is freed here, but
// the windows in it are not owned by it.
GtkMessageDialog* openDialog()
{
    GtkMessageDialog* result = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            result = GTK_MESSAGE_DIALOG(item->data);
    }
    g_list_free(toplevels);
    return result;
}

// The visible buttons anywhere inside `widget`, in order.
void collectButtons(GtkWidget* widget, gpointer data)
{
    // The search ends at a button, whose own children are of no interest. Hidden buttons are left
    // out because the user would not see them.
    if (GTK_IS_BUTTON(widget)) {
        if (gtk_widget_get_visible(widget))
            static_cast<std::vector<std::string>*>(data)->push_back(gtk_button_get_label(GTK_BUTTON(widget)));
        return;
    }
    // Unlike a plain walk over the children, forall also visits a container's internal ones, so
    // buttons that GTK itself places in the dialog are found as well.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collectButtons, data);
}

gboolean actAsUser(gpointer data)
{
    auto* user = static_cast<User*>(data);
    GtkMessageDialog* dialog = openDialog();
    // Tries again at the next tick while there is no dialog. At 50 ms a tick, 200 tries make about
    // 10 seconds, after which the timer removes itself.
    if (!dialog)
        return ++user->tries < 200 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;

    SeenDialog& seen = user->seen;
    seen.found = true;
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    // The strings come back as copies that have to be freed. Either may be null, which std::string
    // cannot be built from, hence the fallback to an empty text.
    g_object_get(dialog, "message-type", &seen.type, "text", &text, "secondary-text", &secondary, nullptr);
    seen.text = text ? text : "";
    seen.secondaryText = secondary ? secondary : "";
    g_free(text);
    g_free(secondary);
    seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    seen.transientFor = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    // The buttons must be read before the dialog is closed below, as its widgets may not outlive
    // the close.
    gtk_container_forall(GTK_CONTAINER(dialog), collectButtons, &seen.buttons);
    if (user->log)
        seen.logLinesWhileOpen = user->log->m_lines.size();

    if (user->closing == Closing::PressFirstButton) {
        // The first button is looked up by response 0, the value runModal returns for it. If there
        // is none, the dialog is closed by a response instead, so that the test fails on its
        // checks and does not hang.
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0);
        if (button)
            gtk_button_clicked(GTK_BUTTON(button));
        else
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    } else {
        // Closes the window as its frame would, without choosing a button; the alert answers this
        // with -1.
        gtk_window_close(GTK_WINDOW(dialog));
    }
    // The user acts once. A timer left running would go on using a User that ends with the test.
    return G_SOURCE_REMOVE;
}

class GtkAlertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_xvfb = new XvfbServer(1280, 800);
        ASSERT_FALSE(s_xvfb->display().empty()) << s_xvfb->failure();
        // The X server must be up before GTK opens its display. GStreamer is initialised after
        // that, for the test that uses the real recorder factory.
        ASSERT_TRUE(openGtkDisplay(*s_xvfb));
        gst_init(nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    // Shows `alert` with a user who closes it as `closing` says.
    static int runAsUser(Alert& alert, User& user)
    {
        // The timer has to be set before runModal, which does not return until the dialog is
        // closed. It fires from the loop that runs meanwhile.
        g_timeout_add(50, actAsUser, &user);
        return alert.runModal();
    }

    static void fillMicrophoneAlert(Alert& alert)
    {
        alert.setAlertStyle(AlertStyle::Warning);
        alert.setMessageText("Failed to get access to microphone!");
        alert.setInformativeText(kInformative);
        alert.addButtonWithTitle("OK");
    }

    static XvfbServer* s_xvfb;
};

XvfbServer* GtkAlertTest::s_xvfb = nullptr;

TEST_F(GtkAlertTest, TheAlertIsAModalWarningWithItsTextsAndOneOKButton)
{
    gtk::GtkAlertFactory factory;
    auto alert = factory.createAlert();
    fillMicrophoneAlert(*alert);

    User user { Closing::PressFirstButton, {} };
    EXPECT_EQ(runAsUser(*alert, user), 0);

    ASSERT_TRUE(user.seen.found);
    EXPECT_EQ(user.seen.type, GTK_MESSAGE_WARNING);
    EXPECT_EQ(user.seen.text, "Failed to get access to microphone!");
    EXPECT_EQ(user.seen.secondaryText, kInformative);
    EXPECT_TRUE(user.seen.modal);
    EXPECT_EQ(user.seen.buttons, std::vector<std::string> { "OK" });
    // The dialog is gone once runModal has returned.
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(GtkAlertTest, StylesButtonsAndClosingAnswerAsTheAlertSays)
{
    struct Case {
        const char* name;
        AlertStyle style;
        GtkMessageType type;
        std::vector<std::string> buttons;
        Closing closing;
        int answer;
        std::vector<std::string> shown;
    };
    // Closing the window answers -1 even when there is a button, and the first of two buttons
    // answers 0. An alert given no button still shows one labelled OK, which also answers 0.
    const Case cases[] = {
        { "critical, closed by the window", AlertStyle::Critical, GTK_MESSAGE_ERROR, { "OK" }, Closing::CloseWindow, -1, { "OK" } },
        { "informational, two buttons", AlertStyle::Informational, GTK_MESSAGE_INFO, { "Yes", "No" }, Closing::PressFirstButton, 0, { "Yes", "No" } },
        { "no button given", AlertStyle::Warning, GTK_MESSAGE_WARNING, {}, Closing::PressFirstButton, 0, { "OK" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gtk::GtkAlert alert(nullptr);
        alert.setAlertStyle(c.style);
        alert.setMessageText("Message");
        for (const auto& title : c.buttons)
            alert.addButtonWithTitle(title);
        User user { c.closing, {} };
        EXPECT_EQ(runAsUser(alert, user), c.answer);
        ASSERT_TRUE(user.seen.found);
        EXPECT_EQ(user.seen.type, c.type);
        EXPECT_EQ(user.seen.buttons, c.shown);
        // No informative text was set, so the dialog must not show one of its own.
        EXPECT_EQ(user.seen.secondaryText, "");
    }
}

TEST_F(GtkAlertTest, TheAlertStandsOverTheFactorysWindow)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(window);
    gtk::GtkAlertFactory factory;
    factory.setParentWindow(GTK_WINDOW(window));
    auto alert = factory.createAlert();
    fillMicrophoneAlert(*alert);

    User user { Closing::PressFirstButton, {} };
    EXPECT_EQ(runAsUser(*alert, user), 0);
    // Compares only the pointer that was noted while the dialog was open, and does so before the
    // window is destroyed.
    EXPECT_EQ(user.seen.transientFor, GTK_WINDOW(window));
    gtk_widget_destroy(window);
}

// The start request with no microphone: the real dialog and the real
// recorder factory, with a source that cannot be opened.
TEST_F(GtkAlertTest, AStartWithNoMicrophoneReturnsOnlyAfterTheAlertIsClosed)
{
    TemporaryDirectory dir("brindlewick-it");
    ScopedEnvironment tmpdir("TMPDIR", dir.path().string());
    // Set before the controller is asked to start, so the real factory fails to open the
    // microphone and the controller takes its alert path.
    ScopedEnvironment source("BRINDLEWICK_AUDIO_SOURCE", "pulsesrc server=unix:/nonexistent/brindlewick/native");

    fakes::FakePlatform fake;
    gtk::GtkAlertFactory alerts;
    gtk::GstSoundFactory sounds(fake.log);
    gtk::GstAudioRecorderFactory recorders(fake.log);
    Platform wired {
        fake.application, fake.runLoop, fake.log, fake.notificationCenter, fake.screens, fake.systemVersion, fake.bundle,
        fake.flashPreferences, fake.flashViewFactory, fake.workspace, alerts, sounds, recorders
    };
    Pendrovale_BrindlewickAppDelegate controller(wired);

    User user { Closing::PressFirstButton, {}, &fake.log };
    // The timer is set directly because the dialog is opened inside StartRecording, where the test
    // has no alert of its own to run.
    g_timeout_add(50, actAsUser, &user);
    EXPECT_EQ(controller.StartRecording(), 0);

    ASSERT_TRUE(user.seen.found);
    EXPECT_EQ(user.seen.text, "Failed to get access to microphone!");
    // No line had been logged while the dialog was open, and two are there once the start has
    // returned. So the controller waits for the user first and logs the failure afterwards.
    EXPECT_EQ(user.seen.logLinesWhileOpen, 0u);
    ASSERT_EQ(fake.log.m_lines.size(), 2u);
    EXPECT_EQ(fake.log.m_lines[0], "Failure, recorder = (null)");
    EXPECT_EQ(fake.log.m_lines[1].rfind("Error = Error Domain=", 0), 0u);
    EXPECT_EQ(controller.gIsRecording, 1);
}

} // namespace
