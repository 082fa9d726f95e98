// The GStreamer recorder and sound on the real libraries, and the controller's
// recording operations on top of them. A live 440 Hz test tone stands in for
// the microphone and a clocked fake sink for the loudspeaker.

#include "ControllerOnGStreamer.h"
#include "IntegrationSupport.h"

#include "FakePlatform.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstSound.h"
#include "gtk/audio/RecordingFiles.h"
#include "support/Files.h"
#include "support/MainLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>


using namespace base;
using namespace platform;
using namespace integration;
using namespace testsupport;
using gtk::GstAudioRecorderFactory;
using gtk::GstSoundFactory;

namespace {

// Makes recorders and sounds on real GStreamer pipelines, with the files kept in a temporary
// directory and the audio devices chosen through two environment variables. The base fixture holds
// the directory, the environment, a fake log and both factories. Most tests make a recorder, let
// it run for some wall time while the main loop turns, stop it, and then inspect the finished file
// or play it back. Creation opens the source, so a test that wants another one sets it before
// asking for a recorder. The derived fixtures vary the source, change the registry's ranks, or put
// the controller on top of the same factories.
constexpr const char* kToneSource = "audiotestsrc wave=sine freq=440";
// With sync=true the sink holds each buffer until its clock time, so playback lasts as long as the
// audio. Without it a short recording could be over before a test has looked at isPlaying.
constexpr const char* kClockedSink = "fakesink sync=true";

// Gives 0 for a file that does not exist yet, because the error_code overload reports the failure
// instead of throwing. That lets a wait loop poll a path before anything has been written there.
std::uintmax_t fileSize(const std::string& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

class GstAudioTest : public ::testing::Test {
protected:
    // GStreamer must be initialised before an element or the registry is used. The derived
    // fixtures inherit this, so it runs again for their suites, where a repeated gst_init does
    // nothing.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    GstAudioTest()
        : m_tmpdir("TMPDIR", m_dir.path().string())
        , m_source("BRINDLEWICK_AUDIO_SOURCE", kToneSource)
        , m_sink("BRINDLEWICK_AUDIO_SINK", kClockedSink)
        , m_path(m_dir.file("ORBA-1-2ND-2019"))
        , m_url(URL::fileURLWithPath(m_path))
    {
    }

    // Starts with an empty error slot, since a successful creation does not clear one. The
    // description is streamed only when the expectation fails, so the empty optional is not read.
    // The result can be null, and callers assert on it.
    std::unique_ptr<AudioRecorder> makeRecorder()
    {
        std::optional<Error> error;
        auto recorder = m_recorders.initWithURLSettingsError(m_url, recorderSettings(), &error);
        EXPECT_FALSE(error.has_value()) << error->description();
        return recorder;
    }

    // Records for about `seconds` of wall time with the main loop running.
    void recordFor(AudioRecorder& recorder, double seconds)
    {
        // A fatal assertion in a helper returns from the helper alone; the calling test goes on
        // and fails at its later checks.
        ASSERT_TRUE(recorder.record());
        EXPECT_TRUE(recorder.isRecording());
        runMainLoopFor(seconds);
        // The state is checked straight after stop, with no main loop run in between, and callers
        // open the file next. So stop has to finish the file before it returns.
        recorder.stop();
        EXPECT_FALSE(recorder.isRecording());
    }

    // The limit is far longer than the recordings made here, so a playback that never reports its
    // end fails the test instead of hanging it.
    static bool playsToItsEnd(Sound& sound)
    {
        return runMainLoopUntil([&] { return !sound.isPlaying(); }, 15);
    }

    // Members are built in the order of declaration: the directory comes first because TMPDIR and
    // the path are taken from it. They are destroyed in reverse, so the factories go before the
    // log they were given.
    TemporaryDirectory m_dir { "brindlewick-it" };
    ScopedEnvironment m_tmpdir;
    ScopedEnvironment m_source;
    ScopedEnvironment m_sink;
    std::string m_path;
    URL m_url;
    // Where the recorders and sounds log their failures.
    fakes::CallLog m_calls;
    // Built from m_calls and handed to both factories below, so it has to stand between them.
    fakes::FakeLog m_log { m_calls };
    GstAudioRecorderFactory m_recorders { m_log };
    GstSoundFactory m_sounds { m_log };
};

TEST_F(GstAudioTest, ARecordingOfOneSecondIsMonoAppleLosslessInMP4)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    // Neither creation nor preparing writes the file: nothing claims to be
    // a recording until one is finished, and the folder holds no partial
    // file either.
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_TRUE(recorder->prepareToRecord());
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
    EXPECT_FALSE(recorder->isRecording());

    recordFor(*recorder, 1.0);

    Discovered file = discover(m_path);
    ASSERT_TRUE(file.ok);
    // GStreamer uses the QuickTime media type for the MP4 family too, so this is the expected
    // answer for an MP4 file.
    EXPECT_EQ(file.container, "video/quicktime");
    EXPECT_EQ(file.audio, "audio/x-alac");
    EXPECT_EQ(file.channels, 1);
    EXPECT_EQ(file.rate, 44100);
    // One second was asked for in wall time. The bounds leave room for the source starting up and
    // for the delay until stop takes effect.
    EXPECT_GT(file.seconds, 0.7);
    EXPECT_LT(file.seconds, 1.5);

    // The tone itself is in the file, not silence.
    Decoded audio = decodeAppleLossless(m_path);
    ASSERT_TRUE(audio.ok);
    // Compares the decoded length with the length the file states: 44100 samples are 1.0 s, and
    // the tolerance of 0.05 s is 2205 samples.
    EXPECT_NEAR(static_cast<double>(audio.samples) / 44100.0, file.seconds, 0.05);
    EXPECT_GT(audio.peak, 0.5);
    // The tolerance is one per cent of 440 Hz, so 435.6 to 444.4 passes. A file written at the
    // wrong speed or rate would fall outside it.
    EXPECT_NEAR(audio.frequency(), 440, 4.4) << audio.cyclesSpanningDropouts() << " cycles spanning dropouts left out";
}

TEST_F(GstAudioTest, RecordAfterStopStartsTheFileAfresh)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->prepareToRecord();
    recordFor(*recorder, 1.2);
    // The first file has to be measured now, because the next recording replaces it at the same
    // path.
    Discovered first = discover(m_path);
    recordFor(*recorder, 0.3);
    Discovered second = discover(m_path);

    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(second.ok);
    EXPECT_GT(first.seconds, 0.9);
    // Tells three outcomes apart: a fresh file lasts about 0.3 s, one that was appended to would
    // last about 1.5 s, and the first one left in place about 1.2 s. Only the fresh file is below
    // 0.7.
    EXPECT_LT(second.seconds, 0.7);
    EXPECT_GT(second.seconds, 0.0);
}

TEST_F(GstAudioTest, RecordWhileRecordingGoesOnRecording)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recorder->prepareToRecord();
    ASSERT_TRUE(recorder->record());
    runMainLoopFor(0.6);
    // The second call succeeds without starting over. A restart here would leave about 0.6 s in
    // the file, while going on gives about 1.2 s, so the bound of 0.9 below separates the two.
    ASSERT_TRUE(recorder->record());
    runMainLoopFor(0.6);
    recorder->stop();

    Discovered file = discover(m_path);
    ASSERT_TRUE(file.ok);
    EXPECT_GT(file.seconds, 0.9);
}

TEST_F(GstAudioTest, RecordWithoutPrepareAndStopsWithNothingRecording)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    // Stop before any recording must neither fail nor create a file.
    recorder->stop();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    recordFor(*recorder, 0.5);
    // recordFor has already stopped the recorder. This second stop must leave the finished file as
    // it is, which the next line checks by opening it.
    recorder->stop();
    EXPECT_TRUE(discover(m_path).ok);
}

TEST_F(GstAudioTest, ARecorderLetGoWhileRecordingLeavesACompleteFile)
{
    {
        auto recorder = makeRecorder();
        ASSERT_NE(recorder, nullptr);
        ASSERT_TRUE(recorder->record());
        runMainLoopFor(0.5);
    }
    // The recorder was destroyed at the end of the block and the main loop has not run since, so
    // its destructor must have completed the file by itself.
    Discovered file = discover(m_path);
    ASSERT_TRUE(file.ok);
    EXPECT_GT(file.seconds, 0.3);
}

// Finds recordings in progress by the mark in their names. The names are sorted because a
// directory iterator gives no particular order.
std::vector<std::string> partialFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".partial-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A run that crashed leaves its partial file; the next start removes it. A
// partial file that another run is still writing stays, however old it
// looks, and its recording finishes and plays.
TEST_F(GstAudioTest, CreationRemovesWhatACrashedRunLeftButNotWhatAnotherRunIsWriting)
{
    auto writing = makeRecorder();
    ASSERT_NE(writing, nullptr);
    ASSERT_TRUE(writing->record());
    // The partial file exists as soon as record returns. Its full name is not known beforehand, so
    // it is read from the folder.
    std::vector<std::string> partials = partialFilesIn(m_dir.path());
    ASSERT_EQ(partials.size(), 1u);
    std::string live = (m_dir.path() / partials[0]).string();
    // Both partial files are made equally old, so age cannot be what tells the live one from the
    // abandoned one.
    ASSERT_TRUE(makeOlder(live, 3600));
    std::string crashed = m_path + ".partial-Crash1";
    { std::ofstream(crashed) << std::string(65536, '\0'); }
    ASSERT_TRUE(makeOlder(crashed, 3600));

    // Cleared so that the count below covers just what the second creation logs.
    m_log.m_lines.clear();
    auto second = makeRecorder();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(std::filesystem::exists(crashed));
    EXPECT_TRUE(std::filesystem::exists(live));
    ASSERT_EQ(m_log.m_lines.size(), 1u);
    EXPECT_EQ(m_log.m_lines[0], "Removed 1 unfinished recording that an earlier run left beside " + m_path);

    runMainLoopFor(0.5);
    // The first recorder kept writing while the second was created. Its recording must still end
    // up complete at m_path, with no partial file left behind.
    writing->stop();
    Discovered file = discover(m_path);
    ASSERT_TRUE(file.ok);
    EXPECT_GT(file.seconds, 0.3);
    EXPECT_TRUE(partialFilesIn(m_dir.path()).empty());
}

TEST_F(GstAudioTest, PlaybackOfTheRecordingReachesItsEnd)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recordFor(*recorder, 0.5);

    auto sound = m_sounds.initWithContentsOfFile(m_path, true);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_TRUE(sound->play());
    EXPECT_TRUE(sound->isPlaying());
    // Play answers false when the sound is already playing, and the playback under way goes on to
    // its end.
    EXPECT_FALSE(sound->play()) << "play while playing";

    EXPECT_TRUE(playsToItsEnd(*sound));
    // The sound has ended by itself, so stop finds nothing to stop and answers false. It answers
    // true when it does cut off a playback.
    EXPECT_FALSE(sound->stop());

    // A sound that has ended plays again from the start.
    EXPECT_TRUE(sound->play());
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_TRUE(playsToItsEnd(*sound));
}

TEST_F(GstAudioTest, TwoPlaybacksRunTogetherAndStoppingOneLeavesTheOther)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recordFor(*recorder, 1.0);

    auto first = m_sounds.initWithContentsOfFile(m_path, true);
    auto second = m_sounds.initWithContentsOfFile(m_path, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(second->play());
    runMainLoopFor(0.2);
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());

    // About 0.2 s of a 1.0 s recording has been played here, which leaves the second sound enough
    // to be seen still playing after the first is stopped.
    EXPECT_TRUE(first->stop());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    EXPECT_TRUE(playsToItsEnd(*second));
    EXPECT_FALSE(first->isPlaying());
}

TEST_F(GstAudioTest, ASoundLetGoWhilePlayingPlaysOnToItsEnd)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recordFor(*recorder, 0.8);

    // The loudspeaker is a clocked file sink, so what was played can be
    // measured afterwards.
    auto playInto = [&](const std::string& name) {
        // The sink description has to be set before the sound is made, since creation reads it.
        // Giving each playback its own file keeps the three outputs apart, and sync=true keeps
        // them in real time, so that a stop after 0.2 s really cuts the sound short.
        m_sink.set("filesink sync=true location=" + m_dir.file(name));
        auto sound = m_sounds.initWithContentsOfFile(m_path, true);
        EXPECT_NE(sound, nullptr);
        // The lambda returns a value, so it cannot use ASSERT_NE, which needs a void function. The
        // check keeps a null sound from being used, and the callers assert on the result.
        if (sound) {
            EXPECT_TRUE(sound->play());
        }
        return sound;
    };

    auto whole = playInto("whole.raw");
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(playsToItsEnd(*whole));

    auto stopped = playInto("stopped.raw");
    ASSERT_NE(stopped, nullptr);
    runMainLoopFor(0.2);
    stopped->stop();

    auto letGo = playInto("letgo.raw");
    ASSERT_NE(letGo, nullptr);
    runMainLoopFor(0.2);
    // Drops the last handle the test holds. The playback must keep itself alive from here until
    // the file has been played out.
    letGo.reset();
    std::string letGoPath = m_dir.file("letgo.raw");
    std::uintmax_t wholeSize = fileSize(m_dir.file("whole.raw"));
    // With no handle left to ask, the end is recognised by the size of the output, which must
    // reach that of the full playback.
    runMainLoopUntil([&] { return fileSize(letGoPath) >= wholeSize; }, 10);
    // A little more time, so that anything written past the expected size would show in the
    // equality below.
    runMainLoopFor(0.2);

    // Were the reference empty, the wait above would have ended at once and the equality below
    // would mean nothing.
    ASSERT_GT(wholeSize, 0u);
    EXPECT_EQ(fileSize(letGoPath), wholeSize);
    // Stopping after 0.2 s of 0.8 s leaves about a quarter of the output, well below half.
    EXPECT_LT(fileSize(m_dir.file("stopped.raw")), wholeSize / 2);
}

TEST_F(GstAudioTest, ALoudspeakerThatCannotBeMadeIsLogged)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recordFor(*recorder, 0.3);
    // Shows that recording logged nothing, so the single line expected later comes from making the
    // sound.
    EXPECT_TRUE(m_log.m_lines.empty());

    m_sink.set("brindlewick-no-such-element");
    auto sound = m_sounds.initWithContentsOfFile(m_path, true);
    // A sink that cannot be made does not fail the creation: the caller still gets a sound, and
    // the reason goes to the log.
    EXPECT_NE(sound, nullptr);
    ASSERT_EQ(m_log.m_lines.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. What follows the colon is left open.
    EXPECT_EQ(m_log.m_lines[0].rfind("The audio sink \"brindlewick-no-such-element\" cannot be made: ", 0), 0u) << m_log.m_lines[0];
}

TEST_F(GstAudioTest, FilesThatHoldNoPlayableAudioGiveNoSound)
{
    auto recorder = makeRecorder();
    ASSERT_NE(recorder, nullptr);
    recordFor(*recorder, 0.5);
    std::ifstream in(m_path, std::ios::binary);
    std::string good((std::istreambuf_iterator<char>(in)), {});
    // Makes sure that the cuts of 200 bytes, to 64 bytes and to half really are different kinds of
    // damage to a file of some size.
    ASSERT_GT(good.size(), 1000u);

    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(20190);
    std::string noise(8192, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());

    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        { "empty", "" },
        { "random bytes", noise },
        { "truncated to half", good.substr(0, good.size() / 2) },
        { "all but the last 200 bytes", good.substr(0, good.size() - 200) },
        { "header only", good.substr(0, 64) },
        { "text", "take 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = m_dir.file("damaged");
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the sound opens it. Truncation removes what the previous case left at the same
        // path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(m_sounds.initWithContentsOfFile(path, true), nullptr);
    }

    EXPECT_EQ(m_sounds.initWithContentsOfFile(m_dir.file("missing"), true), nullptr);
    // A path that exists but is a directory is refused as well.
    EXPECT_EQ(m_sounds.initWithContentsOfFile(m_dir.path().string(), true), nullptr);
    // The intact recording next to them does play.
    EXPECT_NE(m_sounds.initWithContentsOfFile(m_path, true), nullptr);
}

// One pipeline description that cannot serve as a microphone. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct UnusableSource {
    const char* name;
    const char* description;
};

// GoogleTest finds this through the parameter's namespace and prints the two texts instead of the
// bytes of the struct.
void PrintTo(const UnusableSource& source, std::ostream* out)
{
    *out << source.name << ": " << source.description;
}

class UnusableSourceTest : public GstAudioTest
    , public ::testing::WithParamInterface<UnusableSource> { };

TEST_P(UnusableSourceTest, CreationFailsWithAnErrorThatSaysWhy)
{
    // Replaces the tone before the factory is asked for a recorder, since creation is where the
    // source is opened and refused.
    m_source.set(GetParam().description);
    std::optional<Error> error;
    auto recorder = m_recorders.initWithURLSettingsError(m_url, recorderSettings(), &error);
    EXPECT_EQ(recorder, nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->domain.empty());
    EXPECT_FALSE(error->localizedDescription.empty());
    EXPECT_FALSE(std::filesystem::exists(m_path));

    // Without an error slot the creation fails all the same.
    EXPECT_EQ(m_recorders.initWithURLSettingsError(m_url, recorderSettings(), nullptr), nullptr);
}

// The cases fail at different stages: an element that does not exist, a server that cannot be
// reached, a description with no output to connect, and sources that give no audio. The one that
// ends at once is a valid description, so building the pipeline is not enough for creation to
// succeed.
INSTANTIATE_TEST_SUITE_P(Sources, UnusableSourceTest,
    ::testing::Values(
        UnusableSource { "NoSuchElement", "brindlewicknosuchsrc" },
        UnusableSource { "SoundServerNotThere", "pulsesrc server=unix:/nonexistent/brindlewick/native" },
        UnusableSource { "NotASource", "fakesink" },
        UnusableSource { "SourceWithNoFreePad", "audiotestsrc ! fakesink" },
        UnusableSource { "EndsAtOnce", "audiotestsrc num-buffers=0" },
        UnusableSource { "NotAudio", "videotestsrc" }),
    [](const ::testing::TestParamInfo<UnusableSource>& info) { return std::string(info.param.name); });

TEST_F(GstAudioTest, CreationNamesTheSourceThatCouldNotBeMade)
{
    m_source.set("brindlewicknosuchsrc");
    std::optional<Error> error;
    m_recorders.initWithURLSettingsError(m_url, recorderSettings(), &error);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->description().find("brindlewicknosuchsrc"), std::string::npos) << error->description();
}

TEST_F(GstAudioTest, CreationRefusesSettingsItCannotHonour)
{
    struct Case {
        const char* name;
        const char* key;
        SettingValue value;
    };
    // Each case sets a single key, so the refusal can come from that value alone. A rate of
    // 44100.5 is refused because audio caps hold the rate as a whole number.
    const Case cases[] = {
        { "linear PCM", AVFormatIDKey, std::uint32_t { 0x6c70636d } },
        { "no channels", AVNumberOfChannelsKey, std::int32_t { 0 } },
        { "half a hertz", AVSampleRateKey, 44100.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderSettings settings;
        settings.set(c.key, c.value);
        std::optional<Error> error;
        EXPECT_EQ(m_recorders.initWithURLSettingsError(m_url, settings, &error), nullptr);
        EXPECT_TRUE(error.has_value());
    }

    std::optional<Error> error;
    // A valid URL that does not name a file is refused too, even with good settings.
    EXPECT_EQ(m_recorders.initWithURLSettingsError(URL::URLWithString("http://localhost/x").value(), recorderSettings(), &error), nullptr);
    EXPECT_TRUE(error.has_value());
}

TEST_F(GstAudioTest, ASuccessfulCreationLeavesTheErrorSlotAlone)
{
    // The slot is filled beforehand to show that success does not touch it. Callers therefore have
    // to judge by the returned pointer, not by whether the slot holds an error.
    std::optional<Error> error = Error { "earlier", 7, "left as it was" };
    auto recorder = m_recorders.initWithURLSettingsError(m_url, recorderSettings(), &error);
    EXPECT_NE(recorder, nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, "earlier");
    EXPECT_NE(recorder->description().find(m_url.absoluteString()), std::string::npos);
}

// The default microphone goes through autoaudiosrc, which picks the best
// audio source the registry ranks. The test changes the ranks to decide what
// it finds, and puts them back.
class DefaultSourceTest : public GstAudioTest {
protected:
    // Takes away the configured source and lowers the audio sources to rank none, so that
    // automatic choice finds no candidate. Rank does not matter for elements made by name, so
    // autoaudiosrc itself can still be created.
    DefaultSourceTest()
    {
        m_source.set(std::nullopt);
        GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
        for (GList* item = features; item; item = item->next) {
            auto* factory = GST_ELEMENT_FACTORY(item->data);
            const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
            if (klass && std::strstr(klass, "Source") && std::strstr(klass, "Audio")) {
                // The old rank has to be saved before it is lowered, as the destructor restores
                // from this list.
                m_ranks.emplace_back(factory, gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)));
                // Freeing the feature list drops the references it holds, so the stored pointer
                // needs one of its own. The destructor releases it.
                gst_object_ref(factory);
                gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
            }
        }
        gst_plugin_feature_list_free(features);
    }
    // The registry belongs to the whole process, so lowered ranks would carry over into the tests
    // that run after this one.
    ~DefaultSourceTest() override
    {
        for (auto& [factory, rank] : m_ranks) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), rank);
            gst_object_unref(factory);
        }
    }
    // Raises one source again after the constructor has lowered them. The lookup returns a
    // reference that must be released, while the rank stays in the registry until the destructor
    // puts the old one back.
    void offer(const char* name)
    {
        GstElementFactory* factory = gst_element_factory_find(name);
        ASSERT_NE(factory, nullptr);
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_PRIMARY);
        gst_object_unref(factory);
    }

    std::vector<std::pair<GstElementFactory*, guint>> m_ranks;
};

TEST_F(DefaultSourceTest, WithNoAudioSourceAtAllCreationFails)
{
    std::optional<Error> error;
    auto recorder = m_recorders.initWithURLSettingsError(m_url, recorderSettings(), &error);
    EXPECT_EQ(recorder, nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->localizedDescription.find("No microphone could be opened"), std::string::npos) << error->description();
}

TEST_F(DefaultSourceTest, AnAudioSourceThatAutoDetectionFindsIsUsed)
{
    // The constructor left the other audio sources at rank none, so this is the one candidate that
    // automatic choice can take.
    offer("audiotestsrc");
    std::optional<Error> error;
    auto recorder = m_recorders.initWithURLSettingsError(m_url, recorderSettings(), &error);
    ASSERT_NE(recorder, nullptr) << (error ? error->description() : "");
    EXPECT_FALSE(error.has_value());
    EXPECT_NE(recorder->description().find("autoaudiosrc"), std::string::npos);
}

// The controller's operations on the real recorder and sound; only the alert
// and the log are fakes.
class ControllerOnGStreamerTest : public GstAudioTest {
protected:
    fakes::FakePlatform fake;
    // Has to come after the fake platform it is built on. The controller writes to fake.log, while
    // the recorders and sounds write to the base fixture's m_log, so checks on fake.log see just
    // the controller's own lines.
    Pendrovale_BrindlewickAppDelegate controller { platformWithAudio(fake, m_sounds, m_recorders) };
};

TEST_F(ControllerOnGStreamerTest, RecordPlayAndDiscardTheLearnersVoice)
{
    controller.StartRecording();
    ASSERT_NE(controller._audioRecorder, nullptr);
    EXPECT_FALSE(controller.recorderError.has_value());
    EXPECT_TRUE(controller._audioRecorder->isRecording());
    runMainLoopFor(1.0);
    controller.StopRecording();
    EXPECT_EQ(controller.gIsRecording, 0);
    EXPECT_TRUE(fake.alerts.m_shown.empty());

    Discovered file = discover(m_path);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.audio, "audio/x-alac");
    EXPECT_GT(file.seconds, 0.7);

    controller.PlayRecording();
    ASSERT_NE(controller.sound, nullptr);
    EXPECT_TRUE(controller.sound->isPlaying());
    controller.StopPlayRecording();
    EXPECT_FALSE(controller.sound->isPlaying());
    controller.PlayRecording();
    EXPECT_TRUE(playsToItsEnd(*controller.sound));

    controller.ResetRecording();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    controller.PlayRecording();
    // The pointer held a sound a moment ago. With the file gone, play must clear it and not keep
    // the old sound.
    EXPECT_EQ(controller.sound, nullptr);
    EXPECT_TRUE(fake.log.m_lines.empty());
}

TEST_F(ControllerOnGStreamerTest, PlayWhileRecordingPlaysNothing)
{
    controller.StartRecording();
    runMainLoopFor(0.3);
    // The file has no index until the recording ends.
    controller.PlayRecording();
    EXPECT_EQ(controller.sound, nullptr);
    controller.StopRecording();
    // The same call now finds a sound, so the null above came from the recording still being under
    // way.
    controller.PlayRecording();
    EXPECT_NE(controller.sound, nullptr);
}

TEST_F(ControllerOnGStreamerTest, WithNoMicrophoneEveryStartShowsTheAlertAndLogsWhy)
{
    m_source.set("pulsesrc server=unix:/nonexistent/brindlewick/native");
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // The log is emptied for each start, but the shown alerts are not, so their number is 1
        // after the first start and 2 after the second.
        fake.log.m_lines.clear();
        EXPECT_EQ(controller.StartRecording(), 0);
        EXPECT_EQ(controller._audioRecorder, nullptr);
        ASSERT_TRUE(controller.recorderError.has_value());
        EXPECT_EQ(fake.alerts.m_shown.size(), static_cast<std::size_t>(start));
        ASSERT_EQ(fake.log.m_lines.size(), 2u);
        EXPECT_EQ(fake.log.m_lines[0], "Failure, recorder = (null)");
        EXPECT_EQ(fake.log.m_lines[1], "Error = " + controller.recorderError->description());
        EXPECT_EQ(fake.log.m_lines[1].rfind("Error = Error Domain=gst-resource-error-quark Code=", 0), 0u) << fake.log.m_lines[1];
        // The flag is set even though the start failed, and StopRecording must bring it back to 0
        // with no recorder present.
        EXPECT_EQ(controller.gIsRecording, 1);
        controller.StopRecording();
        EXPECT_EQ(controller.gIsRecording, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

} // namespace
