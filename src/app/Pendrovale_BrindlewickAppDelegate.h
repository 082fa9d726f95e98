#pragma once

#include "archive/CCRC32.h"
#include "platform/Platform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// 1 when the desktop offers native full screen (the version query answers
// 10.8 or later). Set once at launch; it chooses native over emulated full
// screen and the delayed quit.
extern std::uint8_t isLion;

// The application's controller: it holds all of the shell's state for the
// life of the process and is the delegate of the application, the main
// window, the movie view and the audio recorder. Its methods are split by
// concern across the files named Pendrovale_BrindlewickAppDelegate*.cpp.
class Pendrovale_BrindlewickAppDelegate final
    : public platform::ApplicationDelegate
    , public platform::WindowDelegate
    , public platform::FlashViewDelegate
    , public platform::AudioRecorderDelegate {
public:
    // Every field starts zero or absent; MyCRC32 fills its table.
    explicit Pendrovale_BrindlewickAppDelegate(const platform::Platform& platform);

    // Stops the two full-screen notifications.
    ~Pendrovale_BrindlewickAppDelegate() override;

    Pendrovale_BrindlewickAppDelegate(const Pendrovale_BrindlewickAppDelegate&) = delete;
    Pendrovale_BrindlewickAppDelegate& operator=(const Pendrovale_BrindlewickAppDelegate&) = delete;

    // Start-up (Pendrovale_BrindlewickAppDelegate.cpp).
    void awakeFromNib();
    void applicationDidFinishLaunching(const base::Notification& notification) override;
    void initPendrovale();
    void startMainApp();
    bool applicationShouldTerminateAfterLastWindowClosed(platform::Application& application) override;
    void appendMessageToLog(const std::string& message);
    platform::Window* window() const { return m_window; }
    // Stores the main window without owning it.
    void setWindow(platform::Window* window) { m_window = window; }

    // Full screen and resizing (…FullScreen.cpp).
    void goFullScreenMode();
    void goPrevScreenMode();
    void willEnterFull(const base::Notification& notification);
    void didExitFull(const base::Notification& notification);
    void windowDidResize(const base::Notification& notification) override;
    base::Size windowWillUseFullScreenContentSize(platform::Window& window, base::Size proposedSize) override;

    // Commands from the movies and lip-sync tracks (…Commands.cpp).
    std::string flashViewCallFunctionWithArguments(platform::FlashView& view, const std::string& function, const base::ValueList& arguments) override;
    void flashViewInvokeFSCommandWithArguments(platform::FlashView& view, const std::string& command, const base::ValueList& arguments) override;
    void killApp();

    // The content archive and resource streaming (…Archive.cpp).
    void initMainApp();
    std::int32_t netscapeViewShouldLoadRequestOnTarget(platform::FlashView& view, const base::URLRequest& request, std::int32_t target) override;
    void netscapeViewLoadStream(platform::FlashView& view, platform::FlashStream& stream) override;

    // Voice recording (…Recording.cpp).
    std::int32_t StartRecording();
    std::int32_t doRecord();
    std::int32_t StopRecording();
    std::int32_t PlayRecording();
    std::int32_t StopPlayRecording();
    void ResetRecording();

    // The controller's state, in declaration order. Public so that tests and
    // the command-line tool can look at it; only the controller writes it.
    CCRC32 MyCRC32;
    std::uint8_t headerData[10000] = {};
    std::int32_t headerSz = 0;
    base::Rect windowFrame {};
    std::uint8_t isFullScreen = 0;
    std::int32_t startOffset = 0;
    std::int32_t endOffset = 0;
    // The main window, connected by the interface file; not owned.
    platform::Window* m_window = nullptr;
    std::unique_ptr<platform::FlashView> flashView;
    std::unique_ptr<platform::Sound> sound;
    std::uint8_t gIsRecording = 0;
    std::unique_ptr<platform::AudioRecorder> _audioRecorder;
    std::optional<base::Error> recorderError;
    std::uint8_t key1[16] = {};
    std::uint8_t iv1[16] = {};

private:
    // Sets the movie view's frame to the content view's bounds; nothing
    // before the movie view exists.
    void fitFlashView();

    // The quit request of "doExit": after 1.0 second with native full
    // screen, at once otherwise.
    void requestQuit();
    // "goWeb": opens the first argument as a URL with the default handler.
    void openWebPage(const base::ValueList& arguments);
    // "LIPSYNC": reads LipSync/<first argument>.LIP and sets m_LipSync on `view`.
    void deliverLipSync(platform::FlashView& view, const base::ValueList& arguments);

    platform::Platform m_platform;
};

// The window title.
inline constexpr const char* kWindowTitle = "Brindlewick \u2013 Level 1 \u2013 Second Edition";

// The content size for a main screen of height `screenHeight`, or for no
// main screen at all.
base::Size contentSizeForScreenHeight(std::optional<float> screenHeight);

// The settings every recorder is made with: mono 44.1 kHz Apple Lossless.
base::RecorderSettings recorderSettings();
