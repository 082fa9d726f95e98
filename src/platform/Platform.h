#pragma once

#include "Alert.h"
#include "Application.h"
#include "AudioRecorder.h"
#include "Bundle.h"
#include "FlashView.h"
#include "Log.h"
#include "Notifications.h"
#include "Screen.h"
#include "Sound.h"
#include "SystemVersion.h"
#include "Window.h"
#include "Workspace.h"

namespace platform {

// The platform services the controller is given when it is created. The
// controller refers to them and owns none; they outlive it.
struct Platform {
    Application& application;
    RunLoop& runLoop;
    Log& log;
    NotificationCenter& notificationCenter;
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
