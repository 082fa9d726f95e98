#pragma once

// The alert as a modal GtkMessageDialog.

#include "platform/Alert.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace gtk {

class GtkAlert final : public platform::Alert {
public:
    explicit GtkAlert(GtkWindow* parent)
        : m_parent(parent)
    {
    }

    void setAlertStyle(platform::AlertStyle style) override { m_style = style; }
    void setMessageText(const std::string& text) override { m_message = text; }
    void setInformativeText(const std::string& text) override { m_informative = text; }
    void addButtonWithTitle(const std::string& title) override { m_buttons.push_back(title); }

    // Builds the dialog, runs it in its own modal loop (gtk_dialog_run) and
    // destroys it again. An alert given no button gets one "OK" button.
    int runModal() override;

private:
    GtkWindow* m_parent;
    platform::AlertStyle m_style = platform::AlertStyle::Warning;
    std::string m_message;
    std::string m_informative;
    std::vector<std::string> m_buttons;
};

// Makes alerts that stand over `parent` when one is set; none: they stand
// alone.
class GtkAlertFactory final : public platform::AlertFactory {
public:
    explicit GtkAlertFactory(GtkWindow* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParentWindow(GtkWindow* parent) { m_parent = parent; }
    std::unique_ptr<platform::Alert> createAlert() override { return std::make_unique<GtkAlert>(m_parent); }

private:
    GtkWindow* m_parent;
};

} // namespace gtk
