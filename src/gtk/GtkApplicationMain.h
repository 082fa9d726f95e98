#pragma once

#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/Window.h"

#include <functional>
#include <memory>

namespace gtk {

// The controller that the interface file creates, as the application main
// sees it: the delegate of the application and of the main window.
class MainController {
public:
    virtual ~MainController() = default;
    virtual platform::ApplicationDelegate& applicationDelegate() = 0;
    virtual platform::WindowDelegate& windowDelegate() = 0;
    // Runs once the application's and the window's delegates are set.
    virtual void awakeFromNib() = 0;
};

// Creates the controller on the platform's services and connects it to the
// main window (which it refers to without owning).
using MainControllerFactory = std::function<std::unique_ptr<MainController>(const platform::Platform& platform, platform::Window& mainWindow)>;

// The application main: loads the main interface file from the bundle that
// holds the executable, creates the controller with `createController` and
// connects it, runs the main loop, and returns the process's exit status (0
// when the application ended normally, 1 when it could not start).
int applicationMain(int argc, char** argv, const MainControllerFactory& createController);

} // namespace gtk
