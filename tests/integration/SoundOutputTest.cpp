// The application's own audio output element (brindlewickaudiosink) on real
// sound servers that the tests start themselves: a private PulseAudio, and
// a private PipeWire session with pipewire-pulse and WirePlumber. What the
// element plays is heard on the monitor of the server's null sink, with the
// wall-clock time of each sound; the server is killed and started again on
// the same socket as a crash and a service manager would. Nothing here is a
// fake: the log is a list of the lines the element wrote.

#include "SoundServers.h"
#include "gtk/audio/GstMicrophone.h"
#include "gtk/audio/GstSound.h"
#include "gtk/audio/SoundIdentity.h"
#include "gtk/soundoutput/SoundOutput.h"
#include "gtk/support/GRef.h"
#include "support/MainLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace integration;
using namespace testsupport;

namespace {

constexpr double kToneFrequency = 660;
constexpr const char* kTonePipeline = "audiotestsrc is-live=true wave=sine freq=660 volume=0.5 ! brindlewickaudiosink name=output";
constexpr const char* kApplicationName = "Brindlewick";
constexpr const char* kIconName = "org.brindlewick.Brindlewick";
// How soon after the server is back the sound must be heard again. The
// element looks for the server every half second; PulseAudio's null sink
// takes a new stream's first sound only at its next block (up to 2 s) when
// the new stream is the first one after a restart.
constexpr double kBackWithinSeconds = 5;
// A run of silence inside a tone longer than this is a dropout (a sine is
// quiet for a few samples at each zero crossing only).
constexpr double kLongestGapInATone = 0.002;

double wallClockNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Polls `done` every 50 ms for up to `seconds`.
bool waitUntil(const std::function<bool()>& done, double seconds = kFailingWaitSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The lines the element logs, from whichever thread.
class LogLines {
public:
    std::function<void(const std::string&)> sink()
    {
        return [this](const std::string& line) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(line);
        };
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

gtk::SoundOutputSettings settingsLoggingTo(LogLines& log, std::int64_t bufferMicroseconds = 40000)
{
    gtk::SoundOutputSettings settings;
    settings.applicationName = kApplicationName;
    settings.iconName = kIconName;
    settings.bufferTimeMicroseconds = bufferMicroseconds;
    settings.latencyTimeMicroseconds = 10000;
    settings.log = log.sink();
    return settings;
}

std::string factoryName(GstElement* element)
{
    GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
    return factory ? GST_OBJECT_NAME(factory) : "";
}

// The element inside `bin` (not recursing), when there is exactly one.
GstElement* onlyChild(GstElement* bin)
{
    GList* children = GST_BIN_CHILDREN(GST_BIN(bin));
    return children && !children->next ? GST_ELEMENT(children->data) : nullptr;
}

// A pipeline made from a gst-launch description, and what its bus said.
class Pipeline {
public:
    explicit Pipeline(const std::string& description)
    {
        GError* error = nullptr;
        m_pipeline = gst_parse_launch(description.c_str(), &error);
        if (error) {
            m_parseError = error->message;
            g_clear_error(&error);
        }
        if (m_pipeline) {
            gst_object_ref_sink(m_pipeline);
            m_bus = gst_element_get_bus(m_pipeline);
        }
    }
    ~Pipeline()
    {
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_bus);
            gst_object_unref(m_pipeline);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* get() const { return m_pipeline; }
    const std::string& parseError() const { return m_parseError; }
    GstElement* byName(const char* name) const { return gst_bin_get_by_name(GST_BIN(m_pipeline), name); }

    // Sets PLAYING and waits until it is.
    bool play()
    {
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return false;
        GstState state = GST_STATE_VOID_PENDING;
        GstStateChangeReturn result = gst_element_get_state(m_pipeline, &state, nullptr, 10 * GST_SECOND);
        return result != GST_STATE_CHANGE_FAILURE && result != GST_STATE_CHANGE_ASYNC && state == GST_STATE_PLAYING;
    }

    GstState state() const
    {
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(m_pipeline, &state, nullptr, 0);
        return state;
    }

    // Takes what the bus has said since the last look.
    void readBus()
    {
        while (GstMessage* message = gst_bus_pop(m_bus)) {
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_WARNING: {
                GError* error = nullptr;
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
                    gst_message_parse_error(message, &error, nullptr);
                else
                    gst_message_parse_warning(message, &error, nullptr);
                std::string text = std::string(GST_MESSAGE_TYPE_NAME(message)) + " from " + GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) + ": " + (error ? error->message : "");
                g_clear_error(&error);
                m_problems.push_back(text);
                break;
            }
            case GST_MESSAGE_CLOCK_LOST:
            case GST_MESSAGE_CLOCK_PROVIDE:
                // Nothing in these pipelines but the sound server's sink
                // could provide a clock.
                m_problems.push_back(std::string(GST_MESSAGE_TYPE_NAME(message)) + " from " + GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
                break;
            default:
                break;
            }
            gst_message_unref(message);
        }
    }
    // Errors, warnings and clock messages, as text.
    const std::vector<std::string>& problems()
    {
        readBus();
        return m_problems;
    }

    std::optional<double> position() const
    {
        gint64 position = -1;
        if (!gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
            return std::nullopt;
        return static_cast<double>(position) / GST_SECOND;
    }

    // The pipeline's answer to a latency query: its configured latency.
    std::optional<GstClockTime> latency() const
    {
        GstQuery* query = gst_query_new_latency();
        std::optional<GstClockTime> result;
        if (gst_element_query(m_pipeline, query)) {
            gboolean live = FALSE;
            GstClockTime minimum = 0;
            gst_query_parse_latency(query, &live, &minimum, nullptr);
            result = minimum;
        }
        gst_query_unref(query);
        return result;
    }

private:
    GstElement* m_pipeline = nullptr;
    GstBus* m_bus = nullptr;
    std::string m_parseError;
    std::vector<std::string> m_problems;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

std::string describe(const std::vector<SoundServer::HeardSound>& sounds)
{
    std::string text;
    for (const auto& sound : sounds) {
        char line[200];
        std::snprintf(line, sizeof line, "\n  %.3f s for %.3f s at %.1f Hz, longest gap %.4f s, peak %.2f", sound.start, sound.seconds(),
            sound.frequency, sound.longestGap, sound.peak);
        text += line;
    }
    return text.empty() ? " (none)" : text;
}

// A sound heard from `after` on (wall-clock seconds) and lasting at least
// `seconds`.
std::optional<SoundServer::HeardSound> soundAfter(const std::vector<SoundServer::HeardSound>& sounds, double after, double seconds)
{
    for (const auto& sound : sounds) {
        if (sound.start >= after && sound.seconds() >= seconds)
            return sound;
    }
    return std::nullopt;
}

// Environment that finds no sound server: an empty runtime folder and a
// server address with nothing behind it.
class NoServerEnvironment {
public:
    NoServerEnvironment()
        : m_runtime("XDG_RUNTIME_DIR", m_folder.path().string())
        , m_server("PULSE_SERVER", "unix:" + m_folder.file("nothing-here"))
    {
    }

private:
    TemporaryDirectory m_folder;
    ScopedEnvironment m_runtime;
    ScopedEnvironment m_server;
};

// Each test has a server of its own whose monitor is recorded from the
// start, the element registered with a log of the test's own, and the
// environment pointing at the server as a desktop's would.
class SoundOutputTest : public ::testing::TestWithParam<ServerKind> {
protected:
    SoundOutputTest()
        : m_server(std::make_unique<SoundServer>(GetParam()))
        , m_sink("BRINDLEWICK_AUDIO_SINK", std::nullopt)
    {
    }

    void SetUp() override
    {
        if (!m_server->ready())
            GTEST_SKIP() << serverName(GetParam()) << " cannot run here: " << m_server->unavailable();
        for (const auto& [name, value] : m_server->environment())
            m_serverEnvironment.push_back(std::make_unique<ScopedEnvironment>(name, value));
        ASSERT_TRUE(gtk::registerSoundOutput(settings()));
        ASSERT_TRUE(m_server->monitor()) << m_server->lastAnswer();
    }

    virtual gtk::SoundOutputSettings settings() { return settingsLoggingTo(m_log); }

    std::vector<SoundServer::HeardSound> heard()
    {
        std::optional<std::vector<SoundServer::HeardSound>> sounds = m_server->sounds();
        EXPECT_TRUE(sounds) << m_server->lastAnswer();
        return sounds.value_or(std::vector<SoundServer::HeardSound> {});
    }

    // Waits until a sound of at least `seconds` has been heard from `after`
    // on, for up to `within` seconds after `after`.
    std::optional<SoundServer::HeardSound> waitForSound(double after, double seconds, double within)
    {
        std::optional<SoundServer::HeardSound> found;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(within + seconds + 1);
        while (!found && std::chrono::steady_clock::now() < deadline) {
            found = soundAfter(heard(), after, seconds);
            if (!found)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return found;
    }

    std::optional<SoundServer::StreamProperties> waitForStream(SoundServer::Streams streams, const std::function<void()>& poll = nullptr)
    {
        std::optional<SoundServer::StreamProperties> found;
        waitUntil([&] {
            if (poll)
                poll();
            std::optional<std::vector<SoundServer::StreamProperties>> all = m_server->streamProperties(streams);
            if (all && all->size() == 1)
                found = all->front();
            return found.has_value();
        });
        return found;
    }

    // The position goes on with the wall clock for `seconds`.
    void expectPositionAdvances(Pipeline& pipeline, double seconds)
    {
        std::optional<double> first = pipeline.position();
        double firstAt = wallClockNow();
        ASSERT_TRUE(first);
        std::optional<double> last = first;
        double lastAt = firstAt;
        while (wallClockNow() - firstAt < seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::optional<double> now = pipeline.position();
            ASSERT_TRUE(now) << "no position at " << wallClockNow() - firstAt << " s";
            EXPECT_GE(*now, *last) << "the position went back";
            last = now;
            lastAt = wallClockNow();
        }
        EXPECT_NEAR(*last - *first, lastAt - firstAt, 0.3) << "the position did not keep to the clock";
    }

    LogLines m_log;
    std::unique_ptr<SoundServer> m_server;
    ScopedEnvironment m_sink;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_serverEnvironment;
};

std::string serverParameterName(const ::testing::TestParamInfo<ServerKind>& info)
{
    return info.param == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
}

TEST_P(SoundOutputTest, ALiveToneIsHeardAtItsPitchWithoutDropouts)
{
    Pipeline pipeline(kTonePipeline);
    ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
    double started = wallClockNow();
    ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());

    std::optional<SoundServer::HeardSound> tone = waitForSound(started, 3.0, kFailingWaitSeconds);
    ASSERT_TRUE(tone) << "heard:" << describe(heard());
    EXPECT_NEAR(tone->frequency, kToneFrequency, kToneFrequency * 0.005) << describe({ *tone });
    EXPECT_LE(tone->longestGap, kLongestGapInATone) << describe({ *tone });
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
    EXPECT_TRUE(m_log.lines().empty()) << joined(m_log.lines());
}

// The names a stream carries: autoaudiosink picks the element, and the
// element is named as WebKit names the sink it gets from autoaudiosink.
struct NamingCase {
    const char* name;
    // What is set on autoaudiosink's child; null: nothing.
    const char* clientName;
    const char* streamProperties;
    // What the stream carries on the server.
    const char* applicationName;
    const char* iconName;
    const char* mediaRole;
};

const NamingCase kNamingCases[] = {
    { "nothing set", nullptr, nullptr, kApplicationName, kIconName, nullptr },
    { "as WebKit sets", "Web Process Name", "stream-properties, media.role=(string)webaudio", "Web Process Name", kIconName, "webaudio" },
    { "an icon of its own", nullptr, "stream-properties, application.icon_name=(string)another-icon", kApplicationName, "another-icon", nullptr },
};

struct ChildNames {
    const NamingCase* naming;
    std::string childFactory;
};

void nameChild(GstChildProxy*, GObject* child, gchar*, gpointer data)
{
    auto* names = static_cast<ChildNames*>(data);
    names->childFactory = factoryName(GST_ELEMENT(child));
    if (names->naming->clientName)
        g_object_set(child, "client-name", names->naming->clientName, nullptr);
    if (names->naming->streamProperties) {
        GstStructure* properties = gst_structure_from_string(names->naming->streamProperties, nullptr);
        g_object_set(child, "stream-properties", properties, nullptr);
        gst_structure_free(properties);
    }
}

TEST_P(SoundOutputTest, AutoaudiosinkPicksItAndItsStreamCarriesTheApplicationsNameAndIcon)
{
    for (const NamingCase& naming : kNamingCases) {
        SCOPED_TRACE(naming.name);
        // Outlives the pipeline, whose autoaudiosink adds a child of its own
        // again when it goes back to NULL.
        ChildNames names { &naming, "" };
        Pipeline pipeline("audiotestsrc is-live=true wave=sine freq=660 volume=0.5 ! autoaudiosink name=auto");
        ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
        GstElement* automatic = pipeline.byName("auto");
        g_signal_connect(automatic, "child-added", G_CALLBACK(nameChild), &names);
        gst_object_unref(automatic);
        ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());
        EXPECT_EQ(names.childFactory, gtk::kSoundOutputElementName);

        std::optional<SoundServer::StreamProperties> stream = waitForStream(SoundServer::Streams::Playing);
        ASSERT_TRUE(stream) << m_server->lastAnswer();
        EXPECT_EQ((*stream)["application.name"], naming.applicationName);
        EXPECT_EQ((*stream)["application.icon_name"], naming.iconName);
        if (naming.mediaRole) {
            EXPECT_EQ((*stream)["media.role"], naming.mediaRole);
        }
        EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
    }
}

TEST_P(SoundOutputTest, AServerKilledWhilePlayingIsBridgedSilentlyAndHeardAgainOnceItIsBack)
{
    Pipeline pipeline(kTonePipeline);
    ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
    double started = wallClockNow();
    ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());
    ASSERT_TRUE(waitForSound(started, 0.5, kFailingWaitSeconds)) << "heard:" << describe(heard());

    double killed = wallClockNow();
    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    // The pipeline plays on, silently, at the pace of its clock.
    expectPositionAdvances(pipeline, 1.5);
    EXPECT_EQ(pipeline.state(), GST_STATE_PLAYING);
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
    EXPECT_FALSE(soundAfter(heard(), killed + 0.2, 0.1)) << "heard while the server was dead:" << describe(heard());

    ASSERT_TRUE(m_server->restart()) << m_server->lastAnswer();
    double back = wallClockNow();
    std::optional<SoundServer::HeardSound> again = waitForSound(back, 0.5, kBackWithinSeconds);
    ASSERT_TRUE(again) << "heard:" << describe(heard());
    EXPECT_LT(again->start - back, kBackWithinSeconds) << describe({ *again });
    EXPECT_NEAR(again->frequency, kToneFrequency, kToneFrequency * 0.02) << describe({ *again });

    EXPECT_TRUE(waitUntil([&] { return m_log.lines().size() >= 2; }, 5)) << joined(m_log.lines());
    std::vector<std::string> lines = m_log.lines();
    ASSERT_EQ(lines.size(), 2u) << joined(lines);
    EXPECT_EQ(lines[0].rfind("Sound output lost (", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("): playing on silently until the sound server is back")) << lines[0];
    EXPECT_EQ(lines[1], "Sound output is back");
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
    EXPECT_EQ(pipeline.state(), GST_STATE_PLAYING);
}

// A source that is not live (a file, as playbin plays) lets the sink preroll
// before PLAYING, when the pipeline picks the clock: the sound server's
// clock would be on offer then, and would stop with the server.
TEST_P(SoundOutputTest, APrerolledPipelineKeepsTheSystemClockWhenTheServerDies)
{
    Pipeline pipeline("audiotestsrc wave=sine freq=660 volume=0.5 ! brindlewickaudiosink");
    ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
    double started = wallClockNow();
    ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());
    ASSERT_TRUE(waitForSound(started, 0.5, kFailingWaitSeconds)) << "heard:" << describe(heard());
    GstClock* clock = gst_pipeline_get_clock(GST_PIPELINE(pipeline.get()));
    ASSERT_TRUE(clock);
    EXPECT_EQ(G_OBJECT_TYPE(clock), GST_TYPE_SYSTEM_CLOCK) << G_OBJECT_TYPE_NAME(clock);
    gst_object_unref(clock);

    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    expectPositionAdvances(pipeline, 1.0);
    EXPECT_EQ(pipeline.state(), GST_STATE_PLAYING);
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
}

TEST_P(SoundOutputTest, WithoutAServerAtTheStartItPlaysSilentlyAndIsHeardOnceOneComes)
{
    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    Pipeline pipeline(kTonePipeline);
    ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
    ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());
    expectPositionAdvances(pipeline, 1.0);
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());

    ASSERT_TRUE(m_server->restart()) << m_server->lastAnswer();
    double back = wallClockNow();
    std::optional<SoundServer::HeardSound> tone = waitForSound(back, 0.5, kBackWithinSeconds);
    ASSERT_TRUE(tone) << "heard:" << describe(heard());
    EXPECT_LT(tone->start - back, kBackWithinSeconds) << describe({ *tone });
    EXPECT_NEAR(tone->frequency, kToneFrequency, kToneFrequency * 0.02) << describe({ *tone });
    // It was never lost: it never played.
    EXPECT_TRUE(m_log.lines().empty()) << joined(m_log.lines());
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
}

// With a buffer other than the default, so that the latency shows that the
// settings reach the element.
class SoundOutputLatencyTest : public SoundOutputTest {
protected:
    static constexpr std::int64_t kBufferMicroseconds = 60000;
    gtk::SoundOutputSettings settings() override { return settingsLoggingTo(m_log, kBufferMicroseconds); }
};

// The source's own latency: what upstream of the element says.
std::optional<GstClockTime> sourceLatency(Pipeline& pipeline)
{
    GstElement* source = pipeline.byName("source");
    GstPad* pad = gst_element_get_static_pad(source, "src");
    GstQuery* query = gst_query_new_latency();
    std::optional<GstClockTime> result;
    if (gst_pad_query(pad, query)) {
        GstClockTime minimum = 0;
        gst_query_parse_latency(query, nullptr, &minimum, nullptr);
        result = minimum;
    }
    gst_query_unref(query);
    gst_object_unref(pad);
    gst_object_unref(source);
    return result;
}

TEST_P(SoundOutputLatencyTest, TheLatencyIsTheConfiguredBufferWithAndWithoutTheServer)
{
    Pipeline pipeline("audiotestsrc name=source is-live=true wave=sine freq=660 volume=0.5 ! brindlewickaudiosink name=output");
    ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
    double started = wallClockNow();
    ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());
    std::optional<GstClockTime> upstream = sourceLatency(pipeline);
    ASSERT_TRUE(upstream);
    GstClockTime expected = *upstream + kBufferMicroseconds * GST_USECOND;
    ASSERT_TRUE(waitForSound(started, 0.5, kFailingWaitSeconds)) << "heard:" << describe(heard());
    EXPECT_EQ(pipeline.latency(), expected) << "playing through the server";

    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    ASSERT_TRUE(waitUntil([&] { return !m_log.lines().empty(); })) << "the loss was not noticed";
    EXPECT_EQ(pipeline.latency(), expected) << "playing silently";

    ASSERT_TRUE(m_server->restart()) << m_server->lastAnswer();
    double back = wallClockNow();
    ASSERT_TRUE(waitForSound(back, 0.5, kBackWithinSeconds)) << "heard:" << describe(heard());
    EXPECT_EQ(pipeline.latency(), expected) << "playing through the server again";
    // The new server sink plays with the pipeline's latency, as the first
    // one did.
    GstElement* output = pipeline.byName("output");
    GstElement* inner = onlyChild(output);
    ASSERT_TRUE(inner);
    EXPECT_EQ(factoryName(inner), "pulsesink");
    EXPECT_EQ(gst_base_sink_get_latency(GST_BASE_SINK(inner)), expected);
    gst_object_unref(output);
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
}

// The playback of the learner's recording (GstSound: playbin through
// autoaudiosink) and the microphone (GstMicrophone: autoaudiosrc), on the
// GLib main loop as in the application.
class SoundOutputApplicationTest : public SoundOutputTest {
protected:
    struct FakeLog final : platform::Log {
        std::vector<std::string> lines;
        void log(const std::string& text) override { lines.push_back(text); }
    };

    // A WAV file of `seconds` of a tone.
    std::string recording(double seconds)
    {
        std::string path = m_folder.file("recording.wav");
        int buffers = static_cast<int>(seconds * 44100 / 1024);
        Pipeline writer("audiotestsrc num-buffers=" + std::to_string(buffers) + " wave=sine freq=660 ! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=" + path);
        EXPECT_TRUE(writer.get()) << writer.parseError();
        gst_element_set_state(writer.get(), GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(writer.get());
        GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        EXPECT_TRUE(end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS);
        if (end)
            gst_message_unref(end);
        gst_object_unref(bus);
        return path;
    }

    TemporaryDirectory m_folder;
    FakeLog m_platformLog;
};

TEST_P(SoundOutputApplicationTest, TheRecordingsPlaybackPlaysThroughItAndOnSilentlyWhenTheServerDies)
{
    gtk::GstSoundFactory sounds(m_platformLog);
    std::unique_ptr<platform::Sound> sound = sounds.initWithContentsOfFile(recording(4.0), false);
    ASSERT_TRUE(sound);
    double started = wallClockNow();
    ASSERT_TRUE(sound->play());
    std::optional<SoundServer::StreamProperties> stream = waitForStream(SoundServer::Streams::Playing, [] { runMainLoopFor(0.05); });
    ASSERT_TRUE(stream) << m_server->lastAnswer();
    EXPECT_EQ((*stream)["application.name"], kApplicationName);
    EXPECT_EQ((*stream)["application.icon_name"], kIconName);
    ASSERT_TRUE(runMainLoopUntil([&] { return soundAfter(heard(), started, 0.3).has_value(); })) << "heard:" << describe(heard());

    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    runMainLoopFor(0.5);
    EXPECT_TRUE(sound->isPlaying());
    // It plays to its end, as it would have with the server.
    EXPECT_TRUE(runMainLoopUntil([&] { return !sound->isPlaying(); }, 10));
    EXPECT_TRUE(m_platformLog.lines.empty()) << joined(m_platformLog.lines);
    ASSERT_EQ(m_log.lines().size(), 1u) << joined(m_log.lines());
    EXPECT_EQ(m_log.lines()[0].rfind("Sound output lost (", 0), 0u) << m_log.lines()[0];
}

TEST_P(SoundOutputApplicationTest, TheAudioSinkHookStillReplacesIt)
{
    ScopedEnvironment hook("BRINDLEWICK_AUDIO_SINK", "fakesink sync=true");
    gtk::GstSoundFactory sounds(m_platformLog);
    std::unique_ptr<platform::Sound> sound = sounds.initWithContentsOfFile(recording(1.0), false);
    ASSERT_TRUE(sound);
    ASSERT_TRUE(sound->play());
    runMainLoopFor(0.5);
    ASSERT_TRUE(sound->isPlaying());
    EXPECT_EQ(m_server->playbackStreams(), 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return !sound->isPlaying(); }, 10));
    EXPECT_TRUE(m_platformLog.lines.empty()) << joined(m_platformLog.lines);
}

TEST_P(SoundOutputApplicationTest, TheMicrophonesStreamCarriesTheApplicationsNameAndIcon)
{
    gtk::GstMicrophone microphone("", gtk::adopt(gst_caps_from_string("audio/x-raw,format=S16LE,rate=44100,channels=1")), nullptr);
    ASSERT_FALSE(microphone.open());
    std::optional<SoundServer::StreamProperties> stream = waitForStream(SoundServer::Streams::Recording);
    microphone.close();
    ASSERT_TRUE(stream) << m_server->lastAnswer();
    // The desktop entry's Name and the application's id.
    EXPECT_EQ((*stream)["application.name"], "Brindlewick");
    EXPECT_EQ((*stream)["application.icon_name"], "org.brindlewick.Brindlewick");
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundOutputTest, ::testing::Values(ServerKind::PulseAudio, ServerKind::PipeWire), serverParameterName);
INSTANTIATE_TEST_SUITE_P(Servers, SoundOutputLatencyTest, ::testing::Values(ServerKind::PulseAudio, ServerKind::PipeWire), serverParameterName);
INSTANTIATE_TEST_SUITE_P(Servers, SoundOutputApplicationTest, ::testing::Values(ServerKind::PulseAudio, ServerKind::PipeWire), serverParameterName);

// Without any sound server, as on a machine that has none. The source is
// not live (as a file that playbin plays), so the pace is the sink's own.
TEST(SoundOutputWithoutServerTest, AutoaudiosinkPicksItAndItPlaysSilentlyAtThePaceOfTheClock)
{
    NoServerEnvironment nowhere;
    LogLines log;
    ASSERT_TRUE(gtk::registerSoundOutput(settingsLoggingTo(log)));
    Pipeline pipeline("audiotestsrc ! autoaudiosink name=auto");
    ASSERT_TRUE(pipeline.get()) << pipeline.parseError();
    ASSERT_TRUE(pipeline.play()) << joined(pipeline.problems());
    GstElement* automatic = pipeline.byName("auto");
    GstElement* child = onlyChild(automatic);
    EXPECT_EQ(factoryName(child), gtk::kSoundOutputElementName);
    EXPECT_EQ(factoryName(onlyChild(child)), "fakesink");
    gst_object_unref(automatic);

    std::optional<double> first = pipeline.position();
    ASSERT_TRUE(first);
    double firstAt = wallClockNow();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::optional<double> last = pipeline.position();
    ASSERT_TRUE(last);
    EXPECT_NEAR(*last - *first, wallClockNow() - firstAt, 0.3);
    EXPECT_TRUE(pipeline.problems().empty()) << joined(pipeline.problems());
    EXPECT_TRUE(log.lines().empty()) << joined(log.lines());
}

// GStreamer is initialised by the registration where nobody has done it (as
// in a web process that has not played anything yet). In a process of its
// own, since a test that ran before may have initialised it.
TEST(SoundOutputRegistrationTest, InitialisesGStreamerWhenNobodyHas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (gst_is_initialized())
                std::_Exit(2);
            LogLines log;
            bool registered = gtk::registerSoundOutput(settingsLoggingTo(log));
            GstElementFactory* factory = gst_element_factory_find(gtk::kSoundOutputElementName);
            bool found = factory && gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)) == GST_RANK_PRIMARY + 20;
            std::_Exit(registered && gst_is_initialized() && found ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
