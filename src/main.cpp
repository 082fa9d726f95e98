// The program: the GTK frontend around the controller. The frontend loads the
// interface file and runs the main loop; this file decides which controller
// it creates.

#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "gtk/GtkApplicationMain.h"

#include <memory>

namespace {

class Controller final : public gtk::MainController {
public:
    Controller(const platform::Platform& platform, platform::Window& mainWindow)
        : m_delegate(platform)
    {
        m_delegate.setWindow(&mainWindow);
    }
    platform::ApplicationDelegate& applicationDelegate() override { return m_delegate; }
    platform::WindowDelegate& windowDelegate() override { return m_delegate; }
    void awakeFromNib() override { m_delegate.awakeFromNib(); }

private:
    Pendrovale_BrindlewickAppDelegate m_delegate;
};

} // namespace

int main(int argc, char** argv)
{
    return gtk::applicationMain(argc, argv, [](const platform::Platform& platform, platform::Window& mainWindow) {
        return std::make_unique<Controller>(platform, mainWindow);
    });
}
