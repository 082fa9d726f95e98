#pragma once

#include <memory>
#include <string>

namespace platform {

enum class AlertStyle : int {
    Warning = 0,
    Informational = 1,
    Critical = 2,
};

// A modal message box.
class Alert {
public:
    virtual ~Alert() = default;

    virtual void setAlertStyle(AlertStyle style) = 0;
    virtual void setMessageText(const std::string& text) = 0;
    virtual void setInformativeText(const std::string& text) = 0;

    // Adds a button; the first one added is the default button.
    virtual void addButtonWithTitle(const std::string& title) = 0;

    // Shows the alert and returns when the user has closed it: the index of
    // the button that closed it (0 for the first), or -1 when closed otherwise.
    virtual int runModal() = 0;
};

class AlertFactory {
public:
    virtual ~AlertFactory() = default;
    virtual std::unique_ptr<Alert> createAlert() = 0;
};

} // namespace platform
