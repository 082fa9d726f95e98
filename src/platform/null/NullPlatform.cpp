/*
 * Gives the controller a full set of services that work without a desktop: a movie view that only
 * remembers its frame, alerts that return at once, and a log that goes to a stream or nowhere.
 */
#include "platform/null/NullPlatform.h"

#include <ostream>

namespace platform::null {

namespace {

class NullAlert final : public platform::Alert {
public:
    void setAlertStyle(platform::AlertStyle) override { }
    void setMessageText(const std::string&) override { }
    void setInformativeText(const std::string&) override { }
    void addButtonWithTitle(const std::string&) override { }
    int runModal() override { return 1000; }
};

} // namespace

void StreamLog::log(const std::string& text)
{
    if (m_out)
        *m_out << "log: " << text << '\n';
}

std::unique_ptr<platform::FlashView> NullFlashViewFactory::initWithFrame(const base::Rect& frame)
{
    auto view = std::make_unique<NullFlashView>();
    // Keeps the requested frame, so bounds() and frame() report its size.
    view->setFrame(frame);
    return view;
}

std::unique_ptr<platform::Alert> NullAlertFactory::createAlert()
{
    return std::make_unique<NullAlert>();
}

NullPlatform::NullPlatform(platform::Bundle& bundle, std::ostream* log)
    : m_log(log)
    , m_bundle(bundle)
{
}

platform::Platform NullPlatform::platform()
{
    // The references bind by position, so this order must match the fields of Platform. They refer
    // to members of this object, which must outlive the result.
    return platform::Platform {
        m_application,
        m_runLoop,
        m_log,
        m_notificationCenter,
        m_screens,
        m_systemVersion,
        m_bundle,
        m_flashPreferences,
        m_flashViewFactory,
        m_workspace,
        m_alerts,
        m_sounds,
        m_audioRecorders,
    };
}

} // namespace platform::null
