#pragma once

#include "FakePlatform.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"

#include <gtest/gtest.h>

// A controller on fakes, connected the way the interface file connects it.
// isLion is process-wide, so each fixture resets it.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        isLion = 0;
        fake.window.setDelegate(&controller);
        controller.setWindow(&fake.window);
    }
    ~ControllerTest() override { isLion = 0; }

    // awakeFromNib and the end of launching, as the application runs them.
    void launch()
    {
        controller.awakeFromNib();
        controller.applicationDidFinishLaunching(base::Notification { "ApplicationDidFinishLaunching", nullptr });
    }

    fakes::FakeFlashView& movieView() { return static_cast<fakes::FakeFlashView&>(*controller.flashView); }

    fakes::FakePlatform fake;
    Pendrovale_BrindlewickAppDelegate controller { fake.platform() };
};
