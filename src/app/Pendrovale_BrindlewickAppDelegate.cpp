#include "app/Pendrovale_BrindlewickAppDelegate.h"

#include "app/ArchiveKeyMaterial.h"
#include "posix/Files.h"

using namespace base;
using namespace platform;
using namespace posix;

std::uint8_t isLion = 0;

Size contentSizeForScreenHeight(std::optional<float> screenHeight)
{
    // Both thresholds are strict: a 768-point screen gets 800 x 600 and a
    // 600-point one 640 x 480.
    if (screenHeight && *screenHeight > 768.0f)
        return Size { 1024.0f, 768.0f };
    if (screenHeight && *screenHeight > 600.0f)
        return Size { 800.0f, 600.0f };
    return Size { 640.0f, 480.0f };
}

Pendrovale_BrindlewickAppDelegate::Pendrovale_BrindlewickAppDelegate(const Platform& platform)
    : m_platform(platform)
{
}

Pendrovale_BrindlewickAppDelegate::~Pendrovale_BrindlewickAppDelegate()
{
    m_platform.notificationCenter.removeObserver(this, WindowDidEnterFullScreenNotification);
    m_platform.notificationCenter.removeObserver(this, WindowDidExitFullScreenNotification);
}

void Pendrovale_BrindlewickAppDelegate::awakeFromNib()
{
    // Any window's notification counts: no sender is named.
    m_platform.notificationCenter.addObserver(this, [this](const Notification& notification) { willEnterFull(notification); }, WindowDidEnterFullScreenNotification);
    m_platform.notificationCenter.addObserver(this, [this](const Notification& notification) { didExitFull(notification); }, WindowDidExitFullScreenNotification);
    m_window->setTitle(kWindowTitle);
}

void Pendrovale_BrindlewickAppDelegate::applicationDidFinishLaunching(const Notification&)
{
    isFullScreen = 0;
    m_window->setBackgroundColor(Color::blackColor());
    std::string bundlePath = m_platform.bundle.bundlePath();

    // A version the query does not deliver stays 0, which picks the older
    // runtime and emulated full screen.
    std::int32_t major = 0;
    std::int32_t minor = 0;
    m_platform.systemVersion.gestalt(gestaltSystemVersionMajor, &major);
    m_platform.systemVersion.gestalt(gestaltSystemVersionMinor, &minor);

    if (major > 10 || (major == 10 && minor >= 8)) {
        std::string pluginPath = bundlePath + "/Contents/PlugIns/Flash Player11.plugin";
        m_platform.flashPreferences.setFlashPluginPath(pluginPath);
        isLion = 1;
    } else {
        std::string pluginPath = bundlePath + "/Contents/PlugIns/Flash Player10.plugin";
        m_platform.flashPreferences.setFlashPluginPath(pluginPath);
    }
    initPendrovale();
}

void Pendrovale_BrindlewickAppDelegate::initPendrovale()
{
    gIsRecording = 0;
    // The key material is a build setting. It is assembled here a byte at a
    // time, each byte a constant and a store of its own (see the generated
    // header), so that it never stands in the program as one block.
    brindlewick::assembleArchiveKeyMaterial(key1, iv1);
    startMainApp();
}

void Pendrovale_BrindlewickAppDelegate::startMainApp()
{
    m_window->setCollectionBehavior(WindowCollectionBehaviorFullScreenPrimary);

    std::optional<std::string> moviePath = m_platform.bundle.pathForResource("Pendrovale", "swf");
    m_window->setContentAspectRatio(Size { 1024.0f, 768.0f });

    Rect frame = m_window->frame();
    Screen* mainScreen = m_platform.screens.mainScreen();
    std::optional<float> screenHeight;
    if (mainScreen)
        screenHeight = mainScreen->frame().size.height;
    Rect contentRect { frame.origin, contentSizeForScreenHeight(screenHeight) };
    m_window->setFrame(m_window->frameRectForContentRect(contentRect), true, false);

    initMainApp();

    flashView = m_platform.flashViewFactory.initWithFrame(m_window->contentView().bounds());
    flashView->setBackgroundColor(Color::blackColor());
    flashView->setEnabledSecurity(false);
    flashView->setSendRightClick(true);
    flashView->setDelegate(this);
    m_window->contentView().addSubview(*flashView);

    goFullScreenMode();

    // A missing or unreadable main movie leaves the window black; say which
    // file it was so that whoever installed the course can tell.
    std::string expectedPath = moviePath.value_or(m_platform.bundle.bundlePath() + "/Contents/Resources/Pendrovale.swf");
    std::optional<std::vector<std::uint8_t>> movie = moviePath ? dataWithContentsOfFile(*moviePath) : std::nullopt;
    if (!movie) {
        m_platform.log.log("Cannot read the main movie " + expectedPath);
        return;
    }
    std::string folder = expectedPath.substr(0, expectedPath.find_last_of('/'));
    flashView->loadMovie(std::move(*movie), URL::fileURLWithPath(expectedPath), URL::fileURLWithPath(folder));
}

bool Pendrovale_BrindlewickAppDelegate::applicationShouldTerminateAfterLastWindowClosed(Application&)
{
    return true;
}

void Pendrovale_BrindlewickAppDelegate::appendMessageToLog(const std::string& message)
{
    m_platform.log.log(message);
}
