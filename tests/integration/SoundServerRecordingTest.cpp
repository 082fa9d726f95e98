// The controller's recording and playback on the real recorder and sound,
// through real sound servers that the tests start themselves: a private
// PulseAudio, and a private PipeWire session with pipewire-pulse and
// WirePlumber. The microphone is the default source, the monitor of the
// server's null sink: silent while nothing plays into the sink, a tone of
// known frequency while the test plays one. The faults are real too: the
// server is killed, the temporary folder is missing, a file, read-only or a
// tiny full tmpfs. Only the alert and the log are fakes.

#include "ControllerOnGStreamer.h"
#include "IntegrationSupport.h"
#include "SoundServers.h"
#include "app/Pendrovale_BrindlewickAppDelegate.h"
#include "gtk/audio/GstAudioRecorder.h"
#include "gtk/audio/GstSound.h"
#include "support/MainLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>

using namespace base;
using namespace platform;
using namespace integration;
using namespace testsupport;
using gtk::GstAudioRecorderFactory;
using gtk::GstSoundFactory;

namespace {

constexpr const char* kRecordingName = "ORBA-1-2ND-2019";
constexpr double kToneFrequency = 523.25;
// How far each end of a recording may lie from the moment it started or
// stopped.
constexpr double kEndTolerance = 0.05;
// Inside a tone, no silence: the recorder fills gaps of the microphone's
// timeline longer than 20 ms with silence, so a longer run would be sound
// it lost. (A sound server starved of the processor may skip a few
// milliseconds of the tone itself.)
constexpr double kLongestGapInATone = 0.015;

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class Microphone { Silent, Speaking };

const char* microphoneName(Microphone microphone)
{
    return microphone == Microphone::Silent ? "silent" : "speaking";
}

// The controller on the real GStreamer recorder and sound; a fake alert and
// log. Everything the recorder and sound log goes to the same log as the
// controller's own lines.
class ControllerFixture {
protected:
    fakes::FakePlatform fake;
    GstAudioRecorderFactory m_recorders { fake.log };
    GstSoundFactory m_sounds { fake.log };
    Pendrovale_BrindlewickAppDelegate controller { platformWithAudio(fake, m_sounds, m_recorders) };
};

// A recording made through the controller, and how long it was asked to be:
// from the moment the start request was answered to the moment the stop
// request was made.
struct Recording {
    double interval = 0;
    double startCall = 0;
    double stopCall = 0;
    Decoded audio;
    Discovered file;
};

class SoundServerRecordingTest : public ::testing::TestWithParam<ServerKind>
    , protected ControllerFixture {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    SoundServerRecordingTest()
        : m_server(std::make_unique<SoundServer>(GetParam()))
        , m_tmpdir("TMPDIR", m_dir.path().string())
        , m_source("BRINDLEWICK_AUDIO_SOURCE", std::nullopt)
        , m_sink("BRINDLEWICK_AUDIO_SINK", std::nullopt)
        , m_path(m_dir.file(kRecordingName))
    {
    }

    void SetUp() override
    {
        if (!m_server->ready())
            GTEST_SKIP() << serverName(GetParam()) << " cannot run here: " << m_server->unavailable();
        for (const auto& [name, value] : m_server->environment())
            m_serverEnvironment.push_back(std::make_unique<ScopedEnvironment>(name, value));
    }

    void speak(Microphone microphone)
    {
        bool done = microphone == Microphone::Speaking ? m_server->tone(kToneFrequency) : m_server->quiet();
        ASSERT_TRUE(done) << m_server->lastAnswer();
    }

    Recording record(double seconds)
    {
        Recording result;
        Clock::time_point calling = Clock::now();
        controller.StartRecording();
        Clock::time_point started = Clock::now();
        runMainLoopFor(seconds);
        Clock::time_point stopping = Clock::now();
        controller.StopRecording();
        Clock::time_point stopped = Clock::now();
        result.interval = secondsBetween(started, stopping);
        result.startCall = secondsBetween(calling, started);
        result.stopCall = secondsBetween(stopping, stopped);
        result.file = discover(m_path);
        result.audio = decodeAppleLossless(m_path);
        return result;
    }

    // The file holds the whole time from start to stop: the right length,
    // and for a speaking microphone the tone from the first to the last
    // moment without a gap.
    static void expectWhole(const Recording& recording, Microphone microphone)
    {
        SCOPED_TRACE(std::string(microphoneName(microphone)) + " microphone, " + std::to_string(recording.interval) + " s asked, start took "
            + std::to_string(recording.startCall) + " s, stop took " + std::to_string(recording.stopCall) + " s");
        ASSERT_TRUE(recording.file.ok) << "not playable";
        EXPECT_EQ(recording.file.container, "video/quicktime");
        EXPECT_EQ(recording.file.audio, "audio/x-alac");
        EXPECT_EQ(recording.file.channels, 1);
        EXPECT_EQ(recording.file.rate, 44100);
        ASSERT_TRUE(recording.audio.ok);
        EXPECT_NEAR(recording.audio.seconds(), recording.interval, kEndTolerance);
        if (microphone == Microphone::Silent) {
            EXPECT_LT(recording.audio.peak, 0.01);
            return;
        }
        ASSERT_TRUE(recording.audio.sounds()) << "the tone is missing";
        EXPECT_LE(recording.audio.firstSoundSeconds(), kEndTolerance) << "sound lost at the start";
        EXPECT_LE(recording.audio.silenceAtEndSeconds(), kEndTolerance) << "sound lost at the end";
        EXPECT_LE(recording.audio.longestGapSeconds(), kLongestGapInATone) << "sound lost in the middle";
        EXPECT_NEAR(recording.audio.frequency(), kToneFrequency, kToneFrequency * 0.01)
            << recording.audio.cyclesSpanningDropouts() << " cycles spanning dropouts left out";
    }

    // Started before TMPDIR points into the test's folder, which holds
    // nothing but the recording.
    std::unique_ptr<SoundServer> m_server;
    TemporaryDirectory m_dir;
    ScopedEnvironment m_tmpdir;
    ScopedEnvironment m_source;
    ScopedEnvironment m_sink;
    std::string m_path;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_serverEnvironment;
};

TEST_P(SoundServerRecordingTest, TwoSecondsOfASilentAndOfASpeakingMicrophoneAreKeptWhole)
{
    for (Microphone microphone : { Microphone::Silent, Microphone::Speaking }) {
        speak(microphone);
        Recording recording = record(2.0);
        expectWhole(recording, microphone);
    }
    EXPECT_TRUE(fake.alerts.m_shown.empty());
    EXPECT_TRUE(fake.log.m_lines.empty()) << fake.log.m_lines.front();
}

TEST_P(SoundServerRecordingTest, FiveRecordingsInARowEachReplaceTheLast)
{
    speak(Microphone::Speaking);
    for (double seconds : { 0.6, 1.1, 0.3, 0.9, 0.5 }) {
        Recording recording = record(seconds);
        expectWhole(recording, Microphone::Speaking);
    }
    EXPECT_EQ(folderEntries(m_dir.path().string()), std::vector<std::string> { kRecordingName });
    EXPECT_TRUE(fake.log.m_lines.empty()) << fake.log.m_lines.front();
}

TEST_P(SoundServerRecordingTest, AFifthOfASecondIsKept)
{
    speak(Microphone::Speaking);
    expectWhole(record(0.2), Microphone::Speaking);
}

TEST_P(SoundServerRecordingTest, PlaybackThroughTheServerPlaysTheWholeRecordingAndStopsWhenAsked)
{
    speak(Microphone::Speaking);
    Recording recording = record(1.5);
    ASSERT_TRUE(recording.audio.ok);
    speak(Microphone::Silent);

    controller.PlayRecording();
    ASSERT_NE(controller.sound, nullptr);
    Clock::time_point playing = Clock::now();
    // It plays through the server.
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server->playbackStreams() == 1; }, 5));
    EXPECT_TRUE(runMainLoopUntil([&] { return !controller.sound->isPlaying(); }, 15));
    double played = secondsBetween(playing, Clock::now());
    // Playback ends once the server has played the last sample. PulseAudio's
    // null sink takes a new stream's first sound only at its next block of
    // up to two seconds; PipeWire's takes it at once.
    double startDelay = GetParam() == ServerKind::PulseAudio ? 2.1 : 0.3;
    EXPECT_GT(played, recording.audio.seconds() - kEndTolerance);
    EXPECT_LT(played, recording.audio.seconds() + startDelay + 0.2);

    controller.PlayRecording();
    runMainLoopFor(0.3);
    EXPECT_TRUE(controller.sound->isPlaying());
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server->playbackStreams() == 1; }, 5));
    controller.StopPlayRecording();
    EXPECT_FALSE(controller.sound->isPlaying());
    // The server has stopped playing it too.
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server->playbackStreams() == 0; }, 5));
    EXPECT_TRUE(fake.log.m_lines.empty()) << fake.log.m_lines.front();
}

TEST_P(SoundServerRecordingTest, AServerKilledWhileRecordingLeavesWhatWasRecordedAndOneLogLine)
{
    speak(Microphone::Speaking);
    controller.StartRecording();
    Clock::time_point started = Clock::now();
    runMainLoopFor(1.2);
    Clock::time_point killed = Clock::now();
    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    // The recorder notices on its own, with the main loop running.
    EXPECT_TRUE(runMainLoopUntil([&] { return !controller._audioRecorder->isRecording(); }, 10));
    controller.StopRecording();
    double recorded = secondsBetween(started, killed);

    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    Discovered file = discover(m_path);
    ASSERT_TRUE(file.ok) << fake.log.m_lines[0];
    Decoded audio = decodeAppleLossless(m_path);
    EXPECT_GT(audio.seconds(), recorded - 0.3);
    EXPECT_LT(audio.seconds(), recorded + 0.3);
    EXPECT_TRUE(audio.sounds());

    // The course goes on: a new start finds no microphone and says so in
    // the log, and the recording made before the server died stays.
    std::string kept = fileContent(m_path);
    controller.StartRecording();
    controller.StopRecording();
    EXPECT_TRUE(fileContent(m_path) == kept) << "the recording made before the server died was destroyed";
    EXPECT_TRUE(fake.alerts.m_shown.empty());
    ASSERT_EQ(fake.log.m_lines.size(), 2u);
    EXPECT_NE(fake.log.m_lines[1].find("cannot start"), std::string::npos) << fake.log.m_lines[1];
}

TEST_P(SoundServerRecordingTest, AServerKilledDuringPlaybackEndsItWithOneLogLine)
{
    speak(Microphone::Speaking);
    ASSERT_TRUE(record(2.5).audio.ok);
    controller.PlayRecording();
    ASSERT_NE(controller.sound, nullptr);
    runMainLoopFor(0.4);
    ASSERT_TRUE(controller.sound->isPlaying());
    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    EXPECT_TRUE(runMainLoopUntil([&] { return !controller.sound->isPlaying(); }, 10));
    controller.StopPlayRecording();
    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    EXPECT_EQ(fake.log.m_lines[0].rfind("Playback failed: ", 0), 0u) << fake.log.m_lines[0];
}

TEST_P(SoundServerRecordingTest, WithTheServerGoneBeforeTheFirstStartTheAlertShows)
{
    ASSERT_TRUE(m_server->kill()) << m_server->lastAnswer();
    controller.StartRecording();
    EXPECT_EQ(controller._audioRecorder, nullptr);
    EXPECT_EQ(fake.alerts.m_shown.size(), 1u);
    ASSERT_EQ(fake.log.m_lines.size(), 2u);
    EXPECT_EQ(fake.log.m_lines[0], "Failure, recorder = (null)");
    controller.StopRecording();
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerRecordingTest, ::testing::Values(ServerKind::PulseAudio, ServerKind::PipeWire),
    [](const ::testing::TestParamInfo<ServerKind>& info) { return std::string(info.param == ServerKind::PulseAudio ? "PulseAudio" : "PipeWire"); });

// The temporary folder fails; a test tone stands in for the microphone, as
// the folder is what these tests are about. The controller looks up the
// temporary folder on every start, so a test may point TMPDIR elsewhere
// before its first.
class TemporaryFolderFaultTest : public ::testing::Test
    , protected ControllerFixture {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    TemporaryFolderFaultTest()
        : m_tmpdir("TMPDIR", m_dir.path().string())
        , m_source("BRINDLEWICK_AUDIO_SOURCE", "audiotestsrc wave=sine freq=440")
        , m_sink("BRINDLEWICK_AUDIO_SINK", "fakesink sync=true")
    {
    }

    TemporaryDirectory m_dir;
    ScopedEnvironment m_tmpdir;
    ScopedEnvironment m_source;
    ScopedEnvironment m_sink;
};

struct UnusableFolder {
    const char* name;
    // Makes the folder under `parent`; returns its path, or nothing with
    // the reason in `skip`.
    std::function<std::string(const std::string& parent, std::unique_ptr<Tmpfs>& mount, std::string* skip)> make;
};

class UnusableFolderTest : public TemporaryFolderFaultTest
    , public ::testing::WithParamInterface<UnusableFolder> { };

TEST_P(UnusableFolderTest, TheStartFailsWithTheAlertAndLeavesNoFile)
{
    std::unique_ptr<Tmpfs> mount;
    std::string skip;
    std::string folder = GetParam().make(m_dir.path().string(), mount, &skip);
    if (folder.empty())
        GTEST_SKIP() << skip;
    m_tmpdir.set(folder);
    std::vector<std::string> before = std::filesystem::is_directory(folder) ? folderEntries(folder) : std::vector<std::string> {};

    controller.StartRecording();
    runMainLoopFor(0.3);
    controller.StopRecording();

    EXPECT_EQ(fake.alerts.m_shown.size(), 1u);
    ASSERT_EQ(fake.log.m_lines.size(), 2u);
    EXPECT_EQ(fake.log.m_lines[0], "Failure, recorder = (null)");
    EXPECT_EQ(fake.log.m_lines[1].rfind("Error = Error Domain=", 0), 0u) << fake.log.m_lines[1];
    if (std::filesystem::is_directory(folder)) {
        EXPECT_EQ(folderEntries(folder), before);
    }
}

std::string mountTmpfs(const std::string& parent, std::unique_ptr<Tmpfs>& mount, std::string* skip, Tmpfs::Access access, bool full)
{
    mount = std::make_unique<Tmpfs>(parent, 64 * 1024, access);
    if (!mount->mounted()) {
        *skip = mount->unavailable();
        return "";
    }
    if (full)
        mount->fill();
    return mount->path();
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableFolderTest,
    ::testing::Values(
        UnusableFolder { "Missing", [](const std::string& parent, std::unique_ptr<Tmpfs>&, std::string*) { return parent + "/missing/folder"; } },
        UnusableFolder { "AFile", [](const std::string& parent, std::unique_ptr<Tmpfs>&, std::string*) {
                            std::ofstream(parent + "/a-file") << "not a folder";
                            return parent + "/a-file";
                        } },
        UnusableFolder { "ReadOnly", [](const std::string& parent, std::unique_ptr<Tmpfs>& mount, std::string* skip) {
                            return mountTmpfs(parent, mount, skip, Tmpfs::Access::ReadOnly, false);
                        } },
        UnusableFolder { "Full", [](const std::string& parent, std::unique_ptr<Tmpfs>& mount, std::string* skip) {
                            return mountTmpfs(parent, mount, skip, Tmpfs::Access::ReadWrite, true);
                        } }),
    [](const ::testing::TestParamInfo<UnusableFolder>& info) { return std::string(info.param.name); });

TEST_F(TemporaryFolderFaultTest, ARecordingThatFillsTheFolderLeavesThePreviousOneAndOneLogLine)
{
    Tmpfs tiny(m_dir.path().string(), 64 * 1024);
    if (!tiny.mounted())
        GTEST_SKIP() << tiny.unavailable();
    m_tmpdir.set(tiny.path());
    std::string path = tiny.path() + "/" + kRecordingName;

    controller.StartRecording();
    runMainLoopFor(0.4);
    controller.StopRecording();
    ASSERT_TRUE(discover(path).ok);
    ASSERT_TRUE(fake.log.m_lines.empty()) << fake.log.m_lines.front();
    std::string good = fileContent(path);

    // A tone takes about 40 KB a second: three seconds do not fit.
    controller.StartRecording();
    runMainLoopFor(3.0);
    controller.StopRecording();

    EXPECT_EQ(fake.log.m_lines.size(), 1u);
    EXPECT_TRUE(fake.alerts.m_shown.empty());
    EXPECT_TRUE(fileContent(path) == good) << "the previous recording was destroyed";
    EXPECT_EQ(folderEntries(tiny.path()), std::vector<std::string> { kRecordingName });
}

TEST_F(TemporaryFolderFaultTest, AFileThatTakesLongToFinishReplacesTheLastRecordingOnlyWhenItIsDone)
{
    FreezableFilesystem folder(m_dir.path().string(), 16 * 1024 * 1024);
    if (!folder.mounted())
        GTEST_SKIP() << folder.unavailable();
    m_tmpdir.set(folder.path());
    std::string path = folder.path() + "/" + kRecordingName;

    controller.StartRecording();
    runMainLoopFor(0.3);
    controller.StopRecording();
    ASSERT_TRUE(discover(path).ok);
    std::string first = fileContent(path);

    controller.StartRecording();
    Clock::time_point started = Clock::now();
    runMainLoopFor(0.8);
    // The file system stalls while the file is finished: stop() does not
    // wait for ever, the last recording stays until the new one is done.
    ASSERT_TRUE(folder.freeze(10));
    double asked = secondsBetween(started, Clock::now());
    controller.StopRecording();
    ASSERT_EQ(fake.log.m_lines.size(), 1u);
    EXPECT_NE(fake.log.m_lines[0].find("finished in the background"), std::string::npos) << fake.log.m_lines[0];
    folder.thaw();
    EXPECT_TRUE(fileContent(path) == first);

    EXPECT_TRUE(runMainLoopUntil([&] { return fileContent(path) != first; }, 10));
    Decoded audio = decodeAppleLossless(path);
    ASSERT_TRUE(audio.ok);
    EXPECT_NEAR(audio.seconds(), asked, kEndTolerance);
    EXPECT_EQ(fake.log.m_lines.size(), 1u);
    std::vector<std::string> entries = folderEntries(folder.path());
    EXPECT_EQ(entries, (std::vector<std::string> { kRecordingName, "lost+found" }));
}

} // namespace
