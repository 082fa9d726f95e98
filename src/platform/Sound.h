#pragma once

#include <memory>
#include <string>

namespace platform {

// One playback of a sound file. Playback runs on in the background after
// play() returns; several sounds may play at once. Destroying a sound that is
// still playing lets its playback go on to its end; it can no longer be
// stopped then.
class Sound {
public:
    virtual ~Sound() = default;

    // Starts playback from the beginning. Returns whether it started.
    virtual bool play() = 0;

    // Stops playback. Returns whether it was playing.
    virtual bool stop() = 0;

    // True from play() until playback has reached its end or was stopped.
    virtual bool isPlaying() const = 0;
};

class SoundFactory {
public:
    virtual ~SoundFactory() = default;

    // A sound for the file at `path`, or null when the file is missing or
    // holds no playable audio. With `byReference` the file is read while it
    // plays rather than loaded first.
    virtual std::unique_ptr<Sound> initWithContentsOfFile(const std::string& path, bool byReference) = 0;
};

} // namespace platform
