#pragma once

// Sound playback on GStreamer: one playbin per sound, watched on the GLib
// main loop.

#include "platform/Log.h"
#include "platform/Sound.h"

#include <memory>
#include <string>

namespace gtk {

class GstSound final : public platform::Sound {
public:
    // Plays the file at `uri`; the factory has checked that it holds audio.
    // Failures go to `log`.
    GstSound(const std::string& uri, platform::Log& log);
    // A playback still running when its sound is let go goes on to its end
    // and then cleans up after itself; one that has ended is released now.
    ~GstSound() override;

    GstSound(const GstSound&) = delete;
    GstSound& operator=(const GstSound&) = delete;

    // Starts from the beginning; false while already playing or when the
    // pipeline cannot start.
    bool play() override;
    bool stop() override;
    bool isPlaying() const override;

    struct Playback;

private:
    std::unique_ptr<Playback> m_playback;
};

// Makes a sound for a file that GStreamer can decode as audio. A missing,
// empty, truncated or otherwise damaged file gives no sound. The sounds log
// their failures to `log`, which must outlive them and the playbacks they
// leave running.
class GstSoundFactory final : public platform::SoundFactory {
public:
    explicit GstSoundFactory(platform::Log& log)
        : m_log(log)
    {
    }
    // Every sound reads its file while it plays, whatever `byReference` says;
    // the shell only plays its own recording, by reference.
    std::unique_ptr<platform::Sound> initWithContentsOfFile(const std::string& path, bool byReference) override;

private:
    platform::Log& m_log;
};

} // namespace gtk
