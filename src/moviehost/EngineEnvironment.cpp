/*
 * Works out the environment settings for the web process and returns them as a list; nothing here
 * changes an environment. engineProcessorCores gives a core count of at least 1, which fits the
 * first parameter of webProcessEnvironment.
 */
#include "moviehost/EngineEnvironment.h"

#include <algorithm>
#include <charconv>

namespace moviehost {

namespace {

// Ten times JavaScriptCore's own thresholds (50000 and 500).
constexpr std::string_view kOMGThresholdAfterWarmUp = "500000";
constexpr std::string_view kOMGThresholdSoon = "5000";

} // namespace

// Clamping to 2...5 before subtracting keeps the unsigned count from wrapping: 0 or 1 core gives 1
// thread, 4 give 3, 15 give 4.
std::vector<EnvironmentSetting> webProcessEnvironment(unsigned processorCores, PageCompositing compositing)
{
    // JavaScriptCore's own count is one thread per core but one, and at
    // least one.
    unsigned compilerThreads = std::clamp(processorCores, 2u, kMaximumWasmCompilerThreads + 1) - 1;
    std::vector<EnvironmentSetting> settings {
        { "JSC_numberOfWasmCompilerThreads", std::to_string(compilerThreads) },
        { "JSC_thresholdForOMGOptimizeAfterWarmUp", std::string(kOMGThresholdAfterWarmUp) },
        { "JSC_thresholdForOMGOptimizeSoon", std::string(kOMGThresholdSoon) },
    };
    if (compositing == PageCompositing::Software)
        settings.push_back({ "WEBKIT_DISABLE_DMABUF_RENDERER", "1" });
    return settings;
}

unsigned engineProcessorCores(std::optional<std::string_view> override, long online)
{
    if (override && !override->empty()) {
        unsigned value = 0;
        auto [end, error] = std::from_chars(override->data(), override->data() + override->size(), value);
        // The whole text must be a number: "8x", "-1", "0" and an overflowing value all fall back
        // to `online`.
        if (error == std::errc() && end == override->data() + override->size() && value > 0)
            return value;
    }
    return online > 0 ? unsigned(online) : 1;
}

} // namespace moviehost
