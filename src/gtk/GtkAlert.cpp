#include "gtk/GtkAlert.h"

namespace gtk {

namespace {

// The button of an alert that is given none.
constexpr const char* kDefaultButtonTitle = "OK";
// What runModal returns when the dialog is closed without a button (GTK's
// own answers, such as GTK_RESPONSE_DELETE_EVENT, are negative).
constexpr int kNoButton = -1;

GtkMessageType messageType(platform::AlertStyle style)
{
    switch (style) {
    case platform::AlertStyle::Warning:
        return GTK_MESSAGE_WARNING;
    case platform::AlertStyle::Informational:
        return GTK_MESSAGE_INFO;
    case platform::AlertStyle::Critical:
        return GTK_MESSAGE_ERROR;
    }
    return GTK_MESSAGE_WARNING;
}

} // namespace

int GtkAlert::runModal()
{
    std::vector<std::string> buttons = m_buttons;
    if (buttons.empty())
        buttons.push_back(kDefaultButtonTitle);

    GtkWidget* dialog = gtk_message_dialog_new(m_parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        messageType(m_style), GTK_BUTTONS_NONE, "%s", m_message.c_str());
    if (!m_informative.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", m_informative.c_str());
    // Each button answers with its index; GTK's own answers are negative.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response >= 0 && response < static_cast<int>(buttons.size()) ? response : kNoButton;
}

} // namespace gtk
