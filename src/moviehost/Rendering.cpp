#include "moviehost/Rendering.h"

namespace moviehost {

RenderingChoice renderingFor(GraphicsKind kind)
{
    switch (kind) {
    case GraphicsKind::Software:
        return { "canvas", PageCompositing::Software };
    case GraphicsKind::Hardware:
        // The player's own WebGL renderer: its wgpu renderer on WebGL was
        // seen to panic in its buffer tracking, which stops the movie.
        return { "webgl", PageCompositing::Accelerated };
    }
    return { kFallbackRenderer, PageCompositing::Software };
}

GraphicsKind graphicsKindFor(bool renderNodeUsable, std::optional<std::string_view> libGLAlwaysSoftware, std::optional<std::string_view> shellOverride)
{
    if (shellOverride == "software")
        return GraphicsKind::Software;
    if (shellOverride == "hardware")
        return GraphicsKind::Hardware;
    // Mesa takes any value but "0" and "false" as yes.
    if (libGLAlwaysSoftware && !libGLAlwaysSoftware->empty() && *libGLAlwaysSoftware != "0" && *libGLAlwaysSoftware != "false")
        return GraphicsKind::Software;
    return renderNodeUsable ? GraphicsKind::Hardware : GraphicsKind::Software;
}

} // namespace moviehost
