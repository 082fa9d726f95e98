#pragma once

// Recording doubles of the platform layer for unit tests. Every fake writes
// each call it receives to one shared CallLog, so that tests can check the
// order of calls across objects ("window.setFrame", then "flashView.init", ...).

#include "platform/Platform.h"
#include "support/GeometryPrinting.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

std::string describe(const base::Rect& rect);
std::string describe(const base::Size& size);

class CallLog {
public:
    void add(std::string call) { m_calls.push_back(std::move(call)); }
    const std::vector<std::string>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // Position of the first call that starts with `prefix`, or -1.
    int indexOf(const std::string& prefix) const;
    // The calls that start with `prefix`, in order.
    std::vector<std::string> matching(const std::string& prefix) const;
    bool contains(const std::string& prefix) const { return indexOf(prefix) >= 0; }

private:
    std::vector<std::string> m_calls;
};

// The window's content view. It fills the content area: the window decides
// its size, so a frame set on it is logged and not kept. A view added again
// moves to the top.
class FakeContentView : public platform::View {
public:
    FakeContentView(CallLog& log, base::Size size)
        : m_log(log)
        , m_size(size)
    {
    }
    base::Rect bounds() const override { return base::Rect { {}, m_size }; }
    base::Rect frame() const override { return bounds(); }
    void setFrame(const base::Rect& frame) override;
    void addSubview(platform::View& child) override;
    // The views inside, the one on top last.
    const std::vector<platform::View*>& subviews() const { return m_subviews; }
    // Takes the content area's new size from the window, without a call of
    // its own.
    void follow(base::Size size) { m_size = size; }

private:
    CallLog& m_log;
    base::Size m_size;
    std::vector<platform::View*> m_subviews;
};

class FakeButton : public platform::Button {
public:
    explicit FakeButton(CallLog& log)
        : m_log(log)
    {
    }
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }

private:
    CallLog& m_log;
    bool m_enabled = true;
};

class FakeScreenList;

// A window whose content area is its frame less a 20-point title bar (and
// the whole frame in native full screen), on the main screen of `screens`.
// It does what the GTK window does under a window manager that offers
// native full screen (the contract tests hold the two together), except
// that the window manager's side of a transition waits for the test:
// toggleFullScreen asks the delegate for the content size at once when it
// enters, and the test ends the transition with finishFullScreenTransition().
class FakeWindow : public platform::Window {
public:
    static constexpr float kTitleBarHeight = 20;

    FakeWindow(CallLog& log, base::NotificationCenter& center, base::Rect frame, const FakeScreenList& screens);

    void setTitle(const std::string& title) override;
    std::string title() const override { return m_title; }
    void setBackgroundColor(const base::Color& color) override;
    base::Rect frame() const override { return m_frame; }
    void setFrame(const base::Rect& frame, bool display, bool animate) override;
    base::Rect frameRectForContentRect(const base::Rect& contentRect) const override;
    platform::View& contentView() override { return m_contentView; }
    void setCollectionBehavior(std::uint32_t behavior) override;
    void setContentAspectRatio(base::Size ratio) override;
    void toggleFullScreen(const void* sender) override;
    void setShowsResizeIndicator(bool shows) override;
    platform::Button* standardWindowButton(platform::WindowButton kind) override;
    void setDelegate(platform::WindowDelegate* delegate) override { m_delegate = delegate; }

    // Ends the oldest pending native transition the way openbox does.
    // Entering: did-enter is posted, then the frame becomes `screenFrame`
    // and the delegate hears of the resize. Leaving: the frame from before
    // comes back and the delegate hears of it, then did-exit is posted.
    void finishFullScreenTransition(base::Rect screenFrame);
    // The user presses the full-screen key: the toggle that
    // toggleFullScreen() makes, ended at once.
    void userTogglesFullScreen(base::Rect screenFrame);

    bool isNativeFullScreen() const { return m_nativeFullScreen; }
    int pendingToggles() const { return m_pendingToggles; }
    bool showsResizeIndicator() const { return m_showsResizeIndicator; }
    FakeButton& zoomButton() { return m_zoomButton; }
    std::optional<base::Color> backgroundColor() const { return m_background; }
    std::optional<base::Size> aspectRatio() const { return m_aspectRatio; }
    std::uint32_t collectionBehavior() const { return m_collectionBehavior; }

private:
    // Starts a native transition unless toggleFullScreen would ignore it;
    // returns whether it did.
    bool startFullScreenTransition();
    // Whether the window is in native full screen once the pending
    // transitions have ended.
    bool fullScreenAfterPendingTransitions() const { return m_nativeFullScreen != (m_pendingToggles % 2 == 1); }
    base::Size contentSizeFor(base::Size frameSize) const;
    void resizeTo(const base::Rect& frame);

    CallLog& m_log;
    base::NotificationCenter& m_center;
    const FakeScreenList& m_screens;
    base::Rect m_frame;
    // Before the content view, whose first size depends on it.
    bool m_nativeFullScreen = false;
    FakeContentView m_contentView;
    FakeButton m_zoomButton;
    platform::WindowDelegate* m_delegate = nullptr;
    std::string m_title;
    std::optional<base::Color> m_background;
    std::optional<base::Size> m_aspectRatio;
    std::uint32_t m_collectionBehavior = 0;
    bool m_showsResizeIndicator = true;
    int m_pendingToggles = 0;
    base::Rect m_frameBeforeNative {};
};

class FakeFlashView : public platform::FlashView {
public:
    FakeFlashView(CallLog& log, std::string name, base::Rect frame);

    base::Rect bounds() const override { return base::Rect { {}, m_frame.size }; }
    base::Rect frame() const override { return m_frame; }
    void setFrame(const base::Rect& frame) override;
    void addSubview(platform::View&) override { }
    void setBackgroundColor(const base::Color& color) override;
    void setEnabledSecurity(bool enabled) override;
    void setSendRightClick(bool send) override;
    void setDelegate(platform::FlashViewDelegate* delegate) override;
    void loadMovie(std::vector<std::uint8_t> data, const base::URL& url, const base::URL& baseURL) override;
    void setVariable(const std::string& name, const std::string& value) override;

    platform::FlashViewDelegate* delegate() const { return m_delegate; }
    const std::map<std::string, std::string>& variables() const { return m_variables; }
    struct LoadedMovie {
        std::vector<std::uint8_t> data;
        base::URL url;
        base::URL baseURL;
    };
    const std::optional<LoadedMovie>& loadedMovie() const { return m_movie; }

private:
    CallLog& m_log;
    std::string m_name;
    base::Rect m_frame;
    platform::FlashViewDelegate* m_delegate = nullptr;
    std::map<std::string, std::string> m_variables;
    std::optional<LoadedMovie> m_movie;
};

class FakeFlashViewFactory : public platform::FlashViewFactory {
public:
    explicit FakeFlashViewFactory(CallLog& log)
        : m_log(log)
    {
    }
    std::unique_ptr<platform::FlashView> initWithFrame(const base::Rect& frame) override;
    // The views made so far; they belong to whoever took them.
    const std::vector<FakeFlashView*>& created() const { return m_created; }

private:
    CallLog& m_log;
    std::vector<FakeFlashView*> m_created;
};

class FakeFlashPreferences : public platform::FlashPreferences {
public:
    explicit FakeFlashPreferences(CallLog& log)
        : m_log(log)
    {
    }
    void setFlashPluginPath(const std::string& path) override;
    const std::optional<std::string>& pluginPath() const { return m_path; }

private:
    CallLog& m_log;
    std::optional<std::string> m_path;
};

class FakeScreen : public platform::Screen {
public:
    base::Rect frame() const override { return m_frame; }
    base::Rect m_frame {};
};

class FakeScreenList : public platform::ScreenList {
public:
    explicit FakeScreenList(CallLog& log)
        : m_log(log)
    {
    }
    platform::Screen* mainScreen() override;
    // The main screen, as the fakes see it without a call; null when removed.
    const FakeScreen* screen() const { return m_present ? &m_screen : nullptr; }
    // No main screen at all.
    void removeScreen() { m_present = false; }
    void setScreenFrame(base::Rect frame)
    {
        m_screen.m_frame = frame;
        m_present = true;
    }

private:
    CallLog& m_log;
    FakeScreen m_screen;
    bool m_present = true;
};

// Answers the two version selectors with what it was given; a selector it
// has no value for fails with a non-zero status.
class FakeSystemVersion : public platform::SystemVersion {
public:
    explicit FakeSystemVersion(CallLog& log)
        : m_log(log)
    {
    }
    std::int32_t gestalt(std::uint32_t selector, std::int32_t* response) override;
    void setVersion(std::optional<std::int32_t> major, std::optional<std::int32_t> minor)
    {
        m_major = major;
        m_minor = minor;
    }

private:
    CallLog& m_log;
    std::optional<std::int32_t> m_major = 10;
    std::optional<std::int32_t> m_minor = 9;
};

// A bundle whose resources are an in-memory list of paths; files themselves
// live wherever the test put them. Lookups take names as the bundle folder
// does (the contract tests hold the two together): a name, type or folder
// holding "/" or NUL, or one that is "." or "..", finds nothing.
class FakeBundle : public platform::Bundle {
public:
    explicit FakeBundle(CallLog& log)
        : m_log(log)
    {
    }
    std::string bundlePath() const override;
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const override;
    std::optional<std::string> pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type, const std::string& directory) const override;

    std::string m_bundlePath = "/Applications/Brindlewick.app";
    // "name.type" or "directory/name.type" (just "name" for no type) to a
    // path.
    std::map<std::string, std::string> m_resources;

private:
    std::optional<std::string> find(const std::string& name, const std::string& type, const std::string& directory) const;

    CallLog& m_log;
};

class FakeApplication : public platform::Application {
public:
    explicit FakeApplication(CallLog& log)
        : m_log(log)
    {
    }
    void terminate(const void* sender) override;
    int terminations() const { return m_terminations; }

private:
    CallLog& m_log;
    int m_terminations = 0;
};

// A clock that only moves when the test says so.
class FakeRunLoop : public platform::RunLoop {
public:
    explicit FakeRunLoop(CallLog& log)
        : m_log(log)
    {
    }
    void performAfterDelay(double seconds, std::function<void()> action) override;
    // Moves the clock on and runs every action that has come due, in order.
    void advance(double seconds);
    std::size_t pending() const { return m_pending.size(); }
    double now() const { return m_now; }

private:
    struct Pending {
        double due;
        std::function<void()> action;
    };
    CallLog& m_log;
    double m_now = 0;
    std::vector<Pending> m_pending;
};

class FakeLog : public platform::Log {
public:
    explicit FakeLog(CallLog& log)
        : m_log(log)
    {
    }
    void log(const std::string& text) override;
    std::vector<std::string> m_lines;

private:
    CallLog& m_log;
};

class FakeWorkspace : public platform::Workspace {
public:
    explicit FakeWorkspace(CallLog& log)
        : m_log(log)
    {
    }
    bool openURL(const base::URL& url) override;
    std::vector<std::string> m_opened;

private:
    CallLog& m_log;
};

class FakeAlertFactory;

class FakeAlert : public platform::Alert {
public:
    FakeAlert(CallLog& log, FakeAlertFactory* factory)
        : m_log(log)
        , m_factory(factory)
    {
    }
    void setAlertStyle(platform::AlertStyle style) override;
    void setMessageText(const std::string& text) override;
    void setInformativeText(const std::string& text) override;
    void addButtonWithTitle(const std::string& title) override;
    int runModal() override;

    platform::AlertStyle m_style = platform::AlertStyle::Informational;
    std::string m_message;
    std::string m_informative;
    std::vector<std::string> m_buttons;

private:
    CallLog& m_log;
    FakeAlertFactory* m_factory;
};

class FakeAlertFactory : public platform::AlertFactory {
public:
    explicit FakeAlertFactory(CallLog& log)
        : m_log(log)
    {
    }
    std::unique_ptr<platform::Alert> createAlert() override;
    // Copies of every alert shown, as they were when runModal was called.
    std::vector<FakeAlert> m_shown;

private:
    CallLog& m_log;
};

// A playback that only ends when the test says so. Letting go of it logs
// "soundN.release", with " while playing" when it had not ended: the real
// sound goes on playing to its end then.
class FakeSound : public platform::Sound {
public:
    FakeSound(CallLog& log, int number, std::string path)
        : m_log(log)
        , m_number(number)
        , m_path(std::move(path))
    {
    }
    ~FakeSound() override;
    bool play() override;
    bool stop() override;
    bool isPlaying() const override { return m_playing; }
    // Playback reaches its end.
    void finish() { m_playing = false; }
    int number() const { return m_number; }
    const std::string& path() const { return m_path; }

private:
    CallLog& m_log;
    int m_number;
    std::string m_path;
    bool m_playing = false;
};

// Makes a sound for any file that exists on disk.
class FakeSoundFactory : public platform::SoundFactory {
public:
    explicit FakeSoundFactory(CallLog& log)
        : m_log(log)
    {
    }
    std::unique_ptr<platform::Sound> initWithContentsOfFile(const std::string& path, bool byReference) override;
    // Every sound made, in order; they belong to whoever took them and stay
    // readable here only while that owner keeps them.
    std::vector<FakeSound*> m_created;

private:
    CallLog& m_log;
};

// A recorder that writes a small file when it stops.
class FakeAudioRecorder : public platform::AudioRecorder {
public:
    FakeAudioRecorder(CallLog& log, std::string path)
        : m_log(log)
        , m_path(std::move(path))
    {
    }
    bool prepareToRecord() override;
    void setDelegate(platform::AudioRecorderDelegate* delegate) override;
    bool record() override;
    void stop() override;
    bool isRecording() const override { return m_recording; }
    std::string description() const override { return "<FakeAudioRecorder " + m_path + ">"; }
    platform::AudioRecorderDelegate* delegate() const { return m_delegate; }

private:
    CallLog& m_log;
    std::string m_path;
    platform::AudioRecorderDelegate* m_delegate = nullptr;
    bool m_recording = false;
    int m_takes = 0;
};

class FakeAudioRecorderFactory : public platform::AudioRecorderFactory {
public:
    explicit FakeAudioRecorderFactory(CallLog& log)
        : m_log(log)
    {
    }
    std::unique_ptr<platform::AudioRecorder> initWithURLSettingsError(const base::URL& url, const base::RecorderSettings& settings, std::optional<base::Error>* error) override;

    // What creation does: succeed, fail with an error, or fail saying nothing.
    enum class Outcome { Succeed, FailWithError, FailSilently, SucceedWithError };
    Outcome m_outcome = Outcome::Succeed;
    std::vector<base::RecorderSettings> m_settingsSeen;
    std::vector<std::string> m_urlsSeen;
    std::vector<FakeAudioRecorder*> m_created;

private:
    CallLog& m_log;
};

// All fakes together, wired to one CallLog and one real NotificationCenter.
struct FakePlatform {
    FakePlatform();

    platform::Platform platform();

    CallLog calls;
    base::NotificationCenter notificationCenter;
    FakeApplication application { calls };
    FakeRunLoop runLoop { calls };
    FakeLog log { calls };
    FakeScreenList screens { calls };
    FakeSystemVersion systemVersion { calls };
    FakeBundle bundle { calls };
    FakeFlashPreferences flashPreferences { calls };
    FakeFlashViewFactory flashViewFactory { calls };
    FakeWorkspace workspace { calls };
    FakeAlertFactory alerts { calls };
    FakeSoundFactory sounds { calls };
    FakeAudioRecorderFactory audioRecorders { calls };
    FakeWindow window;
};

} // namespace fakes
