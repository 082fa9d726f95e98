#include "gtk/window/GtkCoordinates.h"
#include "support/GeometryPrinting.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace base;
using namespace gtk;

namespace {

TEST(GtkCoordinatesTest, ConvertsGdkRectanglesToLowerLeftOrigin)
{
    struct Case {
        TopLeftRect gdk;
        float screenHeight;
        Rect expected;
    };
    for (const Case& c : std::initializer_list<Case> {
             // The whole screen is the whole screen either way.
             { { 0, 0, 1280, 1024 }, 1024, makeRect(0, 0, 1280, 1024) },
             // A window at the top-left corner sits 1024 - 768 above the bottom.
             { { 0, 0, 1024, 768 }, 1024, makeRect(0, 256, 1024, 768) },
             // One touching the bottom edge has y 0.
             { { 100, 424, 640, 600 }, 1024, makeRect(100, 0, 640, 600) },
             // A second monitor below the first, on a screen area 1624 high.
             { { 0, 1024, 800, 600 }, 1624, makeRect(0, 0, 800, 600) },
             { { 0, 0, 1280, 1024 }, 1624, makeRect(0, 600, 1280, 1024) },
             // Partly above the screen area.
             { { 10, -20, 200, 100 }, 768, makeRect(10, 688, 200, 100) },
         }) {
        EXPECT_EQ(rectFromTopLeft(c.gdk, c.screenHeight), c.expected)
            << c.gdk.x << "," << c.gdk.y << " " << c.gdk.width << "x" << c.gdk.height << " on " << c.screenHeight;
    }
}

TEST(GtkCoordinatesTest, ConversionRoundTripsBothWays)
{
    for (float screenHeight : { 600.0f, 768.0f, 1024.0f, 1624.0f }) {
        for (const TopLeftRect& gdk : std::initializer_list<TopLeftRect> {
                 { 0, 0, 1, 1 }, { 0, 0, 1280, 1024 }, { 128, 128, 1026, 793 }, { -5, 700, 300, 400 }, { 1280, 1023, 17, 1 } }) {
            EXPECT_EQ(topLeftFromRect(rectFromTopLeft(gdk, screenHeight), screenHeight), gdk) << screenHeight;
            EXPECT_EQ(flippedY(flippedY(float(gdk.y), float(gdk.height), screenHeight), float(gdk.height), screenHeight), float(gdk.y));
        }
    }
}

TEST(GtkCoordinatesTest, FractionalRectanglesRoundByTheirEdges)
{
    // Edges at x 10.4 and 110.6, and (from the top of a 1000-high screen)
    // 928.9 and 979.4: each rounds to the nearest pixel.
    EXPECT_EQ(topLeftFromRect(makeRect(10.4f, 20.6f, 100.2f, 50.5f), 1000), (TopLeftRect { 10, 929, 101, 50 }));
    // Halves move the rectangle, never change its whole-pixel size.
    EXPECT_EQ(topLeftFromRect(makeRect(0.5f, 0.5f, 1024, 768), 1024).width, 1024);
    EXPECT_EQ(topLeftFromRect(makeRect(0.5f, 0.5f, 1024, 768), 1024).height, 768);
}

TEST(GtkCoordinatesTest, FrameRectForContentRectKeepsTheOriginAndAddsTheDecorations)
{
    FrameExtents openbox { 1, 1, 20, 5 };
    EXPECT_EQ(frameRectForContentRect(makeRect(128, 100, 1024, 768), openbox), makeRect(128, 100, 1026, 793));
    EXPECT_EQ(frameRectForContentRect(makeRect(128, 100, 1024, 768), FrameExtents {}), makeRect(128, 100, 1024, 768));
}

TEST(GtkCoordinatesTest, FrameAndContentAreaInGdkCoordinatesAreInverse)
{
    FrameExtents extents { 2, 3, 24, 6 };
    TopLeftRect content { 130, 150, 1024, 768 };
    TopLeftRect frame = frameAroundContent(content, extents);
    EXPECT_EQ(frame, (TopLeftRect { 128, 126, 1029, 798 }));
    EXPECT_EQ(contentInsideFrame(frame, extents), content);
}

// What the window does with these: setFrame(frameRectForContentRect(r)) must
// give the content area r's size, and the window's frame must then read
// back as the frame that was set.
TEST(GtkCoordinatesTest, SettingTheFrameOfAContentRectGivesTheContentItsSize)
{
    for (const FrameExtents& extents : { FrameExtents {}, FrameExtents { 1, 1, 20, 5 }, FrameExtents { 4, 4, 30, 4 } }) {
        for (const Rect& content : { makeRect(0, 0, 1024, 768), makeRect(128, 233, 800, 600), makeRect(-40, 12, 640, 480) }) {
            const float screenHeight = 1024;
            Rect frame = frameRectForContentRect(content, extents);
            TopLeftRect frameArea = topLeftFromRect(frame, screenHeight);
            TopLeftRect contentArea = contentInsideFrame(frameArea, extents);
            EXPECT_EQ(float(contentArea.width), content.size.width);
            EXPECT_EQ(float(contentArea.height), content.size.height);
            EXPECT_EQ(rectFromTopLeft(frameAroundContent(contentArea, extents), screenHeight), frame);
            // The frame's lower-left corner is where the content rectangle's was.
            EXPECT_EQ(frame.origin, content.origin);
        }
    }
}

} // namespace
