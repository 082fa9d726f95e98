#pragma once

// The controller's platform for the integration tests: every part a fake
// but the sounds and the audio recorder, which are the real GStreamer ones.

#include "FakePlatform.h"
#include "platform/Platform.h"

namespace integration {

inline platform::Platform platformWithAudio(fakes::FakePlatform& fake, platform::SoundFactory& sounds, platform::AudioRecorderFactory& recorders)
{
    return platform::Platform {
        fake.application, fake.runLoop, fake.log, fake.notificationCenter, fake.screens, fake.systemVersion, fake.bundle,
        fake.flashPreferences, fake.flashViewFactory, fake.workspace, fake.alerts, sounds, recorders
    };
}

} // namespace integration
