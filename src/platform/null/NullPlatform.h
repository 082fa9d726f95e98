#pragma once

// Platform services that do nothing, for running the controller outside the
// desktop: the command-line tool and the benchmarks give it a real bundle on
// disk and these for everything else.

#include "platform/Platform.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace platform::null {

class NullApplication final : public platform::Application {
public:
    void terminate(const void*) override { }
};

// Never runs what it is given: nothing waits for it here.
class NullRunLoop final : public platform::RunLoop {
public:
    void performAfterDelay(double, std::function<void()>) override { }
};

// Writes each line to `out` with a prefix, or nowhere when `out` is null.
class StreamLog final : public platform::Log {
public:
    explicit StreamLog(std::ostream* out)
        : m_out(out)
    {
    }
    void log(const std::string& text) override;

private:
    std::ostream* m_out;
};

class NullScreenList final : public platform::ScreenList {
public:
    platform::Screen* mainScreen() override { return nullptr; }
};

// Answers no selector.
class NullSystemVersion final : public platform::SystemVersion {
public:
    std::int32_t gestalt(std::uint32_t, std::int32_t*) override { return -5551; }
};

class NullFlashPreferences final : public platform::FlashPreferences {
public:
    void setFlashPluginPath(const std::string&) override { }
};

class NullFlashView final : public platform::FlashView {
public:
    base::Rect bounds() const override { return base::Rect { {}, m_frame.size }; }
    base::Rect frame() const override { return m_frame; }
    void setFrame(const base::Rect& frame) override { m_frame = frame; }
    void addSubview(platform::View&) override { }
    void setBackgroundColor(const base::Color&) override { }
    void setEnabledSecurity(bool) override { }
    void setSendRightClick(bool) override { }
    void setDelegate(platform::FlashViewDelegate*) override { }
    void loadMovie(std::vector<std::uint8_t>, const base::URL&, const base::URL&) override { }
    void setVariable(const std::string&, const std::string&) override { }

private:
    base::Rect m_frame {};
};

class NullFlashViewFactory final : public platform::FlashViewFactory {
public:
    std::unique_ptr<platform::FlashView> initWithFrame(const base::Rect& frame) override;
};

// Opens nothing.
class NullWorkspace final : public platform::Workspace {
public:
    bool openURL(const base::URL&) override { return false; }
};

class NullAlertFactory final : public platform::AlertFactory {
public:
    std::unique_ptr<platform::Alert> createAlert() override;
};

class NullSoundFactory final : public platform::SoundFactory {
public:
    std::unique_ptr<platform::Sound> initWithContentsOfFile(const std::string&, bool) override { return nullptr; }
};

// Has no microphone: every recorder fails to be made.
class NullAudioRecorderFactory final : public platform::AudioRecorderFactory {
public:
    std::unique_ptr<platform::AudioRecorder> initWithURLSettingsError(const base::URL&, const base::RecorderSettings&, std::optional<base::Error>*) override { return nullptr; }
};

// A platform of the bundle `bundle` (not owned; it outlives this) and null
// services; the log goes to `log` (or nowhere).
class NullPlatform {
public:
    NullPlatform(platform::Bundle& bundle, std::ostream* log);

    platform::Platform platform();

private:
    NullApplication m_application;
    NullRunLoop m_runLoop;
    StreamLog m_log;
    base::NotificationCenter m_notificationCenter;
    NullScreenList m_screens;
    NullSystemVersion m_systemVersion;
    platform::Bundle& m_bundle;
    NullFlashPreferences m_flashPreferences;
    NullFlashViewFactory m_flashViewFactory;
    NullWorkspace m_workspace;
    NullAlertFactory m_alerts;
    NullSoundFactory m_sounds;
    NullAudioRecorderFactory m_audioRecorders;
};

} // namespace platform::null
