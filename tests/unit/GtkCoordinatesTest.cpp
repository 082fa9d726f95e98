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

TEST(GtkCoordinatesTest, FramesMoveAndIfNeedBeShrinkIntoTheWorkArea)
{
    AspectRatio ratio = lowestTerms(1024, 768);
    FrameExtents openbox { 1, 1, 20, 5 };
    struct Case {
        const char* what;
        TopLeftRect frame;
        FrameExtents extents;
        TopLeftRect area;
        TopLeftRect expected;
    };
    for (const Case& c : std::initializer_list<Case> {
             { "inside: stays", { 641, 32, 1026, 793 }, openbox, { 0, 0, 1920, 1080 }, { 641, 32, 1026, 793 } },
             // Start-up keeps the lower-left corner of a small centred
             // window: the frame runs off the top and the right.
             { "off the top and right: moves in", { 321, -16, 1026, 793 }, openbox, { 0, 0, 1280, 1024 }, { 254, 0, 1026, 793 } },
             { "no decorations", { 320, -16, 1024, 768 }, {}, { 0, 0, 1280, 1024 }, { 256, 0, 1024, 768 } },
             { "off the left and bottom", { -40, 900, 1026, 793 }, openbox, { 0, 0, 1280, 1024 }, { 0, 231, 1026, 793 } },
             { "under a panel", { 100, 10, 1026, 793 }, openbox, { 0, 32, 1280, 992 }, { 100, 32, 1026, 793 } },
             // 1280x800 less a 32-pixel panel: 768 and the title bar do not
             // fit, so the content takes the largest 4:3 size that does
             // (988x741).
             { "too high: largest 1024:768 that fits", { 128, -116, 1026, 793 }, openbox, { 0, 32, 1280, 768 }, { 128, 32, 990, 766 } },
             { "too wide", { 0, 0, 1026, 793 }, openbox, { 0, 0, 900, 1000 }, { 0, 0, 898, 697 } },
             // A frame on a second monitor stays there.
             { "second monitor", { 1500, 100, 1026, 793 }, openbox, { 1280, 0, 1920, 1080 }, { 1500, 100, 1026, 793 } },
         }) {
        EXPECT_EQ(fitFrameInsideArea(c.frame, c.extents, c.area, ratio), c.expected) << c.what;
    }
}

TEST(GtkCoordinatesTest, WithoutARatioAFrameTooLargeShrinksAtTheContentsOwnRatio)
{
    EXPECT_EQ(fitFrameInsideArea({ 0, 0, 800, 400 }, {}, { 0, 0, 400, 400 }), (TopLeftRect { 0, 0, 400, 200 }));
    // The largest size of exactly a ratio inside a space, both ways round;
    // never smaller than the ratio's terms.
    EXPECT_EQ(lowestTerms(1024, 768).width, 4);
    EXPECT_EQ(lowestTerms(1024, 768).height, 3);
    EXPECT_EQ(largestContentOfRatio(1280, 743, { 4, 3 }), std::make_pair(988, 741));
    EXPECT_EQ(largestContentOfRatio(800, 1000, { 4, 3 }), std::make_pair(800, 600));
    EXPECT_EQ(largestContentOfRatio(0, 0, { 3, 2 }), std::make_pair(3, 2));
}
