#pragma once

// How the movie host page renders: which of the player's renderers it asks
// for and how the web view composites the page, chosen by the kind of
// graphics the machine has.
//
// Measured here under software GL (llvmpipe), the player's canvas renderer
// reaches the first frame about a second sooner than its WebGL renderer,
// and a page painted without GL compositing costs a fifth of the CPU time
// per painted frame of a composited one; with the page's frame filter
// (resources/moviehost/frames.js), which needs the canvas renderer, a still
// frame costs almost nothing. With a GPU, the WebGL renderer on a
// composited page is the player's fastest path. Should the player fail,
// the view starts the page anew with the fallback renderer.

#include <optional>
#include <string_view>

namespace moviehost {

enum class GraphicsKind {
    Software, // no GPU the web view can use: GL is rasterised on the CPU
    Hardware,
};

enum class PageCompositing {
    Software, // painted on the CPU, no GL
    Accelerated, // WebKit's own choice, with GL
};

struct RenderingChoice {
    std::string_view renderer; // the player's preferredRenderer
    PageCompositing compositing;
};

// The renderer that the page falls back to when the player fails while it
// starts: the one that needs no GL.
constexpr std::string_view kFallbackRenderer = "canvas";

RenderingChoice renderingFor(GraphicsKind kind);

// The graphics kind from what the machine shows: whether a DRM render node
// (/dev/dri/renderD*) can be opened, Mesa's LIBGL_ALWAYS_SOFTWARE, and the
// shell's own BRINDLEWICK_GRAPHICS ("software" or "hardware", which
// benchmarks and tests use to take one path); a value of neither variable
// that says nothing clear is ignored.
GraphicsKind graphicsKindFor(bool renderNodeUsable, std::optional<std::string_view> libGLAlwaysSoftware, std::optional<std::string_view> shellOverride);

} // namespace moviehost
