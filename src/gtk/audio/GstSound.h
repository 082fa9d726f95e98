#pragma once

// Sound playback on GStreamer: one playbin per sound, watched on the GLib
// main loop.

#include "platform/Sound.h"

#include <gst/gst.h>

#include <memory>
#include <string>

namespace gtk {

class GstSound final : public platform::Sound {
public:
    // Plays the file at `uri`; the factory has checked that it holds audio.
    explicit GstSound(std::string uri);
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
    Playback* m_playback;
};

// Makes a sound for a file that GStreamer can decode as audio. A missing,
// empty, truncated or otherwise damaged file gives no sound.
class GstSoundFactory final : public platform::SoundFactory {
public:
    // Every sound reads its file while it plays, whatever `byReference` says;
    // the shell only plays its own recording, by reference.
    std::unique_ptr<platform::Sound> initWithContentsOfFile(const std::string& path, bool byReference) override;
};

} // namespace gtk
