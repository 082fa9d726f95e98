#pragma once

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/AudioRecorder.h"
#include "platform/Bundle.h"
#include "platform/FlashView.h"
#include "platform/Log.h"
#include "base/NotificationCenter.h"
#include "platform/Screen.h"
#include "platform/Sound.h"
#include "platform/SystemVersion.h"
#include "platform/Window.h"
#include "platform/Workspace.h"

namespace platform {

// The platform services the controller is given when it is created. The
// controller refers to them and owns none; they outlive it.
struct Platform {
    Application& application;
    RunLoop& runLoop;
    Log& log;
    base::NotificationCenter& notificationCenter;
    ScreenList& screens;
    SystemVersion& systemVersion;
    Bundle& bundle;
    FlashPreferences& flashPreferences;
    FlashViewFactory& flashViewFactory;
    Workspace& workspace;
    AlertFactory& alerts;
    SoundFactory& sounds;
    AudioRecorderFactory& audioRecorders;
};

} // namespace platform
