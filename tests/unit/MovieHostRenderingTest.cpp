// The player's renderer and the page's compositing, by the machine's graphics.

#include "moviehost/Rendering.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace moviehost;

namespace {

// The two settings are checked as a pair, because the canvas renderer goes with a page that is
// painted without GL, and webgl goes with accelerated compositing.
TEST(MovieHostRendering, SoftwareGraphicsTakeTheCanvasRendererOnAPagePaintedWithoutGLAndAGPUTakesWebGL)
{
    RenderingChoice software = renderingFor(GraphicsKind::Software);
    EXPECT_EQ(software.renderer, "canvas");
    EXPECT_EQ(software.compositing, PageCompositing::Software);
    RenderingChoice hardware = renderingFor(GraphicsKind::Hardware);
    EXPECT_EQ(hardware.renderer, "webgl");
    EXPECT_EQ(hardware.compositing, PageCompositing::Accelerated);
    // After a failure the page falls back to the renderer that needs no GL.
    EXPECT_EQ(kFallbackRenderer, "canvas");
}

TEST(MovieHostRendering, TheGraphicsKindComesFromTheRenderNodeMesasSwitchAndTheShellsOverride)
{
    struct Case {
        bool renderNode;
        std::optional<std::string_view> alwaysSoftware;
        std::optional<std::string_view> shell;
        GraphicsKind expected;
    };
    // The rows pin an order of precedence. A shell value of "hardware" or "software" wins over
    // everything, so { false, unset, "hardware" } gives Hardware even without a render node.
    // Another word, such as "fast", is ignored and the remaining inputs decide. Next, "1" or
    // "true" in the Mesa switch forces Software, while "0", "false" and the empty string act as if
    // it were unset. With neither deciding, the render node alone does.
    const Case cases[] = {
        { true, std::nullopt, std::nullopt, GraphicsKind::Hardware },
        { false, std::nullopt, std::nullopt, GraphicsKind::Software },
        { true, "1", std::nullopt, GraphicsKind::Software },
        { true, "true", std::nullopt, GraphicsKind::Software },
        { true, "0", std::nullopt, GraphicsKind::Hardware },
        { true, "false", std::nullopt, GraphicsKind::Hardware },
        { true, "", std::nullopt, GraphicsKind::Hardware },
        { false, std::nullopt, "hardware", GraphicsKind::Hardware },
        { true, "1", "hardware", GraphicsKind::Hardware },
        { true, std::nullopt, "software", GraphicsKind::Software },
        { false, std::nullopt, "fast", GraphicsKind::Software },
        { true, std::nullopt, "fast", GraphicsKind::Hardware },
    };
    for (const Case& item : cases) {
        // An unset variable is printed as "(unset)", so a failing row can be told from one where
        // the variable is set but empty.
        SCOPED_TRACE(testing::Message() << "render node " << item.renderNode << ", LIBGL_ALWAYS_SOFTWARE " << item.alwaysSoftware.value_or("(unset)") << ", BRINDLEWICK_GRAPHICS " << item.shell.value_or("(unset)"));
        EXPECT_EQ(graphicsKindFor(item.renderNode, item.alwaysSoftware, item.shell), item.expected);
    }
}

} // namespace
