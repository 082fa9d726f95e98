// The background colour as the page takes it.

#include "moviehost/CSSColor.h"

#include <gtest/gtest.h>

using namespace moviehost;

namespace {

TEST(MovieHostColors, AColourBecomesSixHexDigits)
{
    EXPECT_EQ(cssColor(0x000000), "#000000");
    EXPECT_EQ(cssColor(0x0A141E), "#0a141e");
    EXPECT_EQ(cssColor(0xFFFFFF), "#ffffff");
    // Only the low 24 bits are a colour.
    EXPECT_EQ(cssColor(0xFF123456), "#123456");
}

TEST(MovieHostColors, ChannelsAreRoundedAndClampedAndAlphaIsDropped)
{
    EXPECT_EQ(rgbOfColor(base::Color::blackColor()), 0x000000u);
    EXPECT_EQ(rgbOfColor({ 1, 1, 1, 0 }), 0xFFFFFFu);
    EXPECT_EQ(rgbOfColor({ 10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1 }), 0x0A141Eu);
    EXPECT_EQ(rgbOfColor({ 0.5f, 0.0f, 0.0f, 1 }), 0x800000u);
    EXPECT_EQ(rgbOfColor({ -1, 2, 0.25f, 1 }), 0x00FF40u);
}

} // namespace
