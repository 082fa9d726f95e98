// The web engine's start-up settings for the movie host's web process.

#include "moviehost/EngineEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

using namespace moviehost;

namespace {

std::map<std::string, std::string> asMap(const std::vector<EnvironmentSetting>& settings)
{
    std::map<std::string, std::string> result;
    for (const EnvironmentSetting& setting : settings) {
        // emplace leaves an existing entry alone and gives false, so a name set twice is reported
        // here instead of vanishing in the map. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(result.emplace(setting.name, setting.value).second) << setting.name << " is set twice";
        EXPECT_FALSE(setting.value.empty()) << setting.name;
    }
    return result;
}

TEST(MovieHostEngineEnvironment, TheWasmCompilerThreadsAreOnePerCoreButOneAndAtMostFour)
{
    struct Case {
        unsigned cores;
        const char* threads;
    };
    // Three cores give 3 - 1 = 2 threads, five give 4, and 15 would give 14 but stop at 4. Zero
    // and one core still need one thread; with unsigned arithmetic, 0 - 1 would wrap around to a
    // huge count and come out as 4.
    const Case cases[] = { { 0, "1" }, { 1, "1" }, { 2, "1" }, { 3, "2" }, { 4, "3" }, { 5, "4" }, { 6, "4" }, { 15, "4" }, { 256, "4" } };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.cores << " cores");
        EXPECT_EQ(asMap(webProcessEnvironment(item.cores, PageCompositing::Software))["JSC_numberOfWasmCompilerThreads"], item.threads);
    }
}

TEST(MovieHostEngineEnvironment, TheOptimizingTierWaitsAtLeastTenTimesAsLongOnEveryMachine)
{
    // JavaScriptCore's own thresholds.
    constexpr long afterWarmUp = 50000;
    constexpr long soon = 500;
    for (PageCompositing compositing : { PageCompositing::Software, PageCompositing::Accelerated }) {
        for (unsigned cores : { 1u, 2u, 15u }) {
            SCOPED_TRACE(testing::Message() << cores << " cores");
            std::map<std::string, std::string> settings = asMap(webProcessEnvironment(cores, compositing));
            // These checks come first because operator[] would insert an empty text for a missing
            // name, and std::stol throws on that.
            ASSERT_EQ(settings.count("JSC_thresholdForOMGOptimizeAfterWarmUp"), 1u);
            ASSERT_EQ(settings.count("JSC_thresholdForOMGOptimizeSoon"), 1u);
            EXPECT_GE(std::stol(settings["JSC_thresholdForOMGOptimizeAfterWarmUp"]), 10 * afterWarmUp);
            EXPECT_GE(std::stol(settings["JSC_thresholdForOMGOptimizeSoon"]), 10 * soon);
            // Still a number the engine takes (an Int32).
            EXPECT_LT(std::stol(settings["JSC_thresholdForOMGOptimizeAfterWarmUp"]), 1L << 31);
        }
    }
}

TEST(MovieHostEngineEnvironment, OnlyAPagePaintedWithoutGLGoesWithoutTheDMABufRenderer)
{
    // Both maps use the same core count, so a difference between them can only come from the
    // compositing.
    std::map<std::string, std::string> software = asMap(webProcessEnvironment(4, PageCompositing::Software));
    EXPECT_EQ(software["WEBKIT_DISABLE_DMABUF_RENDERER"], "1");
    // With a GPU the web process shares its buffers with the view through
    // DMA-BUF, and nothing turns that off.
    std::map<std::string, std::string> accelerated = asMap(webProcessEnvironment(4, PageCompositing::Accelerated));
    // count, unlike operator[], does not add the name it looks for; an added entry would upset the
    // size comparison that follows.
    EXPECT_EQ(accelerated.count("WEBKIT_DISABLE_DMABUF_RENDERER"), 0u);
    EXPECT_EQ(accelerated.size(), software.size() - 1);
}

TEST(MovieHostEngineEnvironment, TheEngineCountsTheCoresItsOwnVariableNamesElseThoseOnline)
{
    struct Case {
        // Unset and set to an empty text are different inputs, though both fall back to the cores
        // online.
        std::optional<std::string_view> variable;
        long online;
        unsigned expected;
    };
    // A valid variable wins even above the number online: "64" with 2 online gives 64. Trailing
    // words spoil the whole value, and a number too large for the type is ignored, not cut down,
    // so the last text falls back to 8. Without a usable count from either source the result is 1,
    // never 0.
    const Case cases[] = {
        { std::nullopt, 15, 15 },
        { "2", 15, 2 },
        { "64", 2, 64 },
        // What is not a positive number is ignored.
        { "", 15, 15 },
        { "0", 15, 15 },
        { "-2", 15, 15 },
        { "2 cores", 15, 15 },
        { "two", 15, 15 },
        { "99999999999999999999", 8, 8 },
        // sysconf fails with -1.
        { std::nullopt, -1, 1 },
        { std::nullopt, 0, 1 },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "WTF_numberOfProcessorCores " << item.variable.value_or("(unset)") << ", online " << item.online);
        EXPECT_EQ(engineProcessorCores(item.variable, item.online), item.expected);
    }
}

} // namespace
