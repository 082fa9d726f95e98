/*
 * Runs the controller's recording, playback and discard requests against fake recorders, sounds,
 * alerts and a log, and reads back what it asked of them. All the fakes write into one shared call
 * list, so the order between different devices can be checked by index. The fixture points TMPDIR
 * at a folder of its own, and the controller's start, play and discard all work out the same file
 * path from it. The recorder is made on the first start and reused after that, while a new sound
 * is made for each playback that finds a file. Much here pins behavior that looks surprising, such
 * as a flag that is set even when recording failed.
 */
#include "ControllerTestSupport.h"
#include "support/Files.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include "posix/Files.h"

#include <filesystem>
#include <fstream>

using namespace base;
using namespace platform;
using namespace posix;
using Outcome = fakes::FakeAudioRecorderFactory::Outcome;

namespace {

const char* const kAlertInformative = "Please make sure your microphone is connected. This Pendrovale app can't make recordings unless you grant permission for access to your microphone. Please go to Security & Privacy Preferences of your computer and grant this permission.";
const char* const kFakeError = "Error Domain=GStreamer Code=3 \"no microphone source could be opened\"";

// A controller on fakes with a temporary directory of its own, so that the
// recording file is this test's alone.
class RecordingTest : public ControllerTest {
protected:
    std::string fileContent() const { return testsupport::readTextFile(m_path); }

    // The calls the controller made, without the fakes' own bookkeeping.
    std::vector<std::string> recordingCalls() const
    {
        std::vector<std::string> result;
        for (const auto& call : fake.calls.calls()) {
            // A match at position 0 makes each test a prefix test. "sound" has no dot because its
            // calls appear both as "sound." and with a number, as in "sound1.play".
            if (call.rfind("recorder.", 0) == 0 || call.rfind("alert.", 0) == 0 || call.rfind("log ", 0) == 0 || call.rfind("sound", 0) == 0)
                result.push_back(call);
        }
        return result;
    }

    testsupport::TemporaryDirectory m_folder { "brindlewick-recording" };
    std::string m_dir = m_folder.path().string();
    // Needs m_dir, so it must stay below it. The base class, and the controller with it, is built
    // before this is set; that works because the controller looks up the directory at each request
    // and not when it is created.
    testsupport::ScopedEnvironment m_tmpdir { "TMPDIR", m_dir };
    std::string m_path = m_dir + "/ORBA-1-2ND-2019";
};

TEST_F(RecordingTest, StartCreatesTheRecorderForTheFileInTheTemporaryDirectory)
{
    EXPECT_EQ(controller.StartRecording(), 0);

    ASSERT_NE(controller._audioRecorder, nullptr);
    EXPECT_EQ(controller.gIsRecording, 1);
    EXPECT_FALSE(controller.recorderError.has_value());
    ASSERT_EQ(fake.audioRecorders.m_urlsSeen.size(), 1u);
    EXPECT_EQ(fake.audioRecorders.m_urlsSeen[0], URL::fileURLWithPath(m_path).absoluteString());
    // The whole list is compared, so an extra call fails as well as a missing one. The delegate
    // has to be in place before record is sent.
    EXPECT_EQ(recordingCalls(), (std::vector<std::string> {
                                    "recorder.initWithURLSettingsError " + URL::fileURLWithPath(m_path).absoluteString(),
                                    "recorder.prepareToRecord",
                                    "recorder.setDelegate",
                                    "recorder.record",
                                }));
    EXPECT_EQ(fake.audioRecorders.m_created[0]->delegate(), &controller);
    EXPECT_FALSE(fake.calls.contains("alert."));
}

TEST_F(RecordingTest, SettingsAreGivenInOrderWithTheirNumberKinds)
{
    controller.StartRecording();

    ASSERT_EQ(fake.audioRecorders.m_settingsSeen.size(), 1u);
    const auto& entries = fake.audioRecorders.m_settingsSeen[0].entries();
    // Settings are kept as an ordered list and not as a map, so the position of each key is part
    // of what is checked.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].first, AVEncoderAudioQualityKey);
    // The expected values carry exact types: signed 32-bit for quality, bit rate and channels,
    // float for the sample rate and unsigned 32-bit for the format.
    EXPECT_EQ(entries[0].second, SettingValue { std::int32_t { 32 } });
    EXPECT_EQ(entries[1].first, AVEncoderBitRateKey);
    EXPECT_EQ(entries[1].second, SettingValue { std::int32_t { 16 } });
    EXPECT_EQ(entries[2].first, AVNumberOfChannelsKey);
    EXPECT_EQ(entries[2].second, SettingValue { std::int32_t { 1 } });
    EXPECT_EQ(entries[3].first, AVSampleRateKey);
    EXPECT_EQ(entries[3].second, SettingValue { 44100.0f });
    EXPECT_EQ(entries[4].first, AVFormatIDKey);
    EXPECT_EQ(entries[4].second, SettingValue { std::uint32_t { 1634492771u } });
}

TEST_F(RecordingTest, StartStopPlayPlaysTheRecordingJustMade)
{
    controller.StartRecording();
    EXPECT_EQ(controller.StopRecording(), 0);
    EXPECT_EQ(controller.gIsRecording, 0);
    // The fake recorder numbers its takes, which lets the file's content tell which recording it
    // came from.
    EXPECT_EQ(fileContent(), "take 1");

    controller.PlayRecording();

    // Stops the test here if no sound was made, because the next line dereferences it.
    ASSERT_NE(controller.sound, nullptr);
    auto& played = static_cast<fakes::FakeSound&>(*controller.sound);
    EXPECT_EQ(played.path(), m_path);
    EXPECT_TRUE(played.isPlaying());
    EXPECT_TRUE(fake.calls.contains("sound.initWithContentsOfFile " + m_path + " byReference YES"));
    EXPECT_LT(fake.calls.indexOf("recorder.stop"), fake.calls.indexOf("sound1.play"));
}

TEST_F(RecordingTest, StopWithNothingRecordingDoesNothing)
{
    // No recorder exists yet at this point, so stop has to cope with a null one.
    EXPECT_EQ(controller.StopRecording(), 0);
    EXPECT_EQ(controller.gIsRecording, 0);

    // Also with a recorder that has already been stopped once.
    controller.StartRecording();
    controller.StopRecording();
    // Clears what the start and first stop left behind, so the list shows the second stop alone.
    // It must stay wholly empty.
    fake.calls.clear();
    EXPECT_EQ(controller.StopRecording(), 0);
    EXPECT_TRUE(fake.calls.calls().empty());
}

TEST_F(RecordingTest, TwoStartsAndOneStopKeepOneRecorderAndEndTheRecording)
{
    controller.StartRecording();
    controller.StartRecording();
    // The second start finds the recorder already there and skips both creation and preparation.
    ASSERT_EQ(fake.audioRecorders.m_created.size(), 1u);
    EXPECT_EQ(fake.calls.matching("recorder.prepareToRecord").size(), 1u);
    // The delegate is set and record sent on every start.
    EXPECT_EQ(fake.calls.matching("recorder.setDelegate").size(), 2u);
    EXPECT_EQ(fake.calls.matching("recorder.record").size(), 2u);

    controller.StopRecording();
    EXPECT_EQ(controller.gIsRecording, 0);
    EXPECT_FALSE(controller._audioRecorder->isRecording());
    EXPECT_EQ(fake.calls.matching("recorder.stop").size(), 1u);
}

TEST_F(RecordingTest, ARecordingAfterStopReplacesTheFile)
{
    controller.StartRecording();
    controller.StopRecording();
    controller.StartRecording();
    controller.StopRecording();
    EXPECT_EQ(fake.audioRecorders.m_created.size(), 1u);
    // Only "take 2" is left, so the same recorder wrote the file afresh and did not append to it.
    EXPECT_EQ(fileContent(), "take 2");
}

// One way for creation to go wrong. The outcomes differ in whether a recorder is left behind and
// whether an error is given, and these decide the two log lines and what the next start does.
struct FailedCreation {
    const char* name;
    Outcome outcome;
    bool recorderKept;
    std::string recorderLine;
    std::string errorLine;
};

void PrintTo(const FailedCreation& c, std::ostream* out)
{
    *out << c.name << ": " << c.recorderLine << "; " << c.errorLine;
}

class FailedCreationTest : public RecordingTest
    , public ::testing::WithParamInterface<FailedCreation> { };

TEST_P(FailedCreationTest, EveryStartShowsTheAlertThenLogsTheRecorderAndTheError)
{
    const FailedCreation& c = GetParam();
    fake.audioRecorders.m_outcome = c.outcome;
    std::string recorderLine = c.recorderLine;
    // The kept recorder's description holds the file path, which differs for each test folder and
    // is not known when the table of cases is built. The rest of the line is added here.
    if (c.recorderKept)
        recorderLine += "<FakeAudioRecorder " + m_path + ">";

    // The second round shows that a failure is reported again at every start, not just the first.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // Calls and log lines are cleared for each round, but the alerts shown are not, so their
        // number must equal start: 1, then 2.
        fake.calls.clear();
        fake.log.m_lines.clear();
        EXPECT_EQ(controller.StartRecording(), 0);
        // The flag goes up although nothing is being recorded, and it stays up until stop is
        // called.
        EXPECT_EQ(controller.gIsRecording, 1);
        EXPECT_EQ(controller._audioRecorder != nullptr, c.recorderKept);

        ASSERT_EQ(fake.alerts.m_shown.size(), static_cast<std::size_t>(start));
        const fakes::FakeAlert& alert = fake.alerts.m_shown.back();
        EXPECT_EQ(alert.m_style, AlertStyle::Warning);
        EXPECT_EQ(alert.m_message, "Failed to get access to microphone!");
        EXPECT_EQ(alert.m_informative, kAlertInformative);
        EXPECT_EQ(alert.m_buttons, std::vector<std::string> { "OK" });

        // The alert is closed before the two lines are written.
        EXPECT_EQ(fake.log.m_lines, (std::vector<std::string> { recorderLine, c.errorLine }));
        int closed = fake.calls.indexOf("alert.runModal");
        // A negative index would pass the "less than" check below by itself, so the alert must
        // first be shown to have run.
        ASSERT_GE(closed, 0);
        EXPECT_LT(closed, fake.calls.indexOf("log Failure, recorder = "));
        EXPECT_LT(fake.calls.indexOf("log Failure, recorder = "), fake.calls.indexOf("log Error = "));
        EXPECT_FALSE(fake.calls.contains("recorder.record"));

        EXPECT_EQ(controller.StopRecording(), 0);
        EXPECT_EQ(controller.gIsRecording, 0);
        // The stop request goes to whatever recorder is kept, even though record was never sent to
        // it. With none kept, only the flag is reset.
        EXPECT_EQ(fake.calls.contains("recorder.stop"), c.recorderKept);
    }

    // A failed creation is tried again on the next start; a recorder that
    // came with an error is kept and never made again.
    EXPECT_EQ(fake.audioRecorders.m_urlsSeen.size(), c.recorderKept ? 1u : 2u);
}

// The last argument names each test after its case, and such names may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Outcomes, FailedCreationTest,
    ::testing::Values(
        FailedCreation { "FailWithError", Outcome::FailWithError, false, "Failure, recorder = (null)", std::string("Error = ") + kFakeError },
        FailedCreation { "FailSilently", Outcome::FailSilently, false, "Failure, recorder = (null)", "Error = (null)" },
        FailedCreation { "SucceedWithError", Outcome::SucceedWithError, true, "Failure, recorder = ", std::string("Error = ") + kFakeError }),
    [](const ::testing::TestParamInfo<FailedCreation>& info) { return std::string(info.param.name); });

// The start decides between success and failure by the stored error as well as the recorder. The
// error from the first attempt therefore sends the second start down the failure path: a good
// recorder is kept, but a second alert appears and record is not sent.
TEST_F(RecordingTest, AStoredErrorIsNeverClearedEvenAfterALaterCreationSucceeds)
{
    fake.audioRecorders.m_outcome = Outcome::FailWithError;
    controller.StartRecording();
    ASSERT_TRUE(controller.recorderError.has_value());

    fake.audioRecorders.m_outcome = Outcome::Succeed;
    controller.StartRecording();

    ASSERT_NE(controller._audioRecorder, nullptr);
    EXPECT_TRUE(controller.recorderError.has_value());
    EXPECT_EQ(fake.alerts.m_shown.size(), 2u);
    EXPECT_FALSE(fake.calls.contains("recorder.record"));
    EXPECT_EQ(fake.log.m_lines.back(), std::string("Error = ") + kFakeError);
}

TEST_F(RecordingTest, TwoPlaysSoundTogetherAndStopPlaybackStopsOnlyTheSecond)
{
    controller.StartRecording();
    controller.StopRecording();

    controller.PlayRecording();
    controller.PlayRecording();
    // The controller holds just the latest sound, so this is the one from the second play.
    auto& second = static_cast<fakes::FakeSound&>(*controller.sound);
    EXPECT_EQ(second.number(), 2);
    // The first one was let go while still playing, not stopped.
    EXPECT_TRUE(fake.calls.contains("sound1.release while playing"));

    // The first sound is out of the controller's reach by now, so only sound2 can get a stop.
    controller.StopPlayRecording();
    EXPECT_FALSE(second.isPlaying());
    EXPECT_EQ(fake.calls.matching("sound2.stop").size(), 1u);
    EXPECT_FALSE(fake.calls.contains("sound1.stop"));
}

TEST_F(RecordingTest, StopPlaybackOfASoundThatHasEndedSendsNoStop)
{
    controller.StartRecording();
    controller.StopRecording();
    controller.PlayRecording();
    // Ends the sound as if it had played through, so the controller still holds it but it no
    // longer reports that it is playing.
    static_cast<fakes::FakeSound&>(*controller.sound).finish();

    controller.StopPlayRecording();
    EXPECT_FALSE(fake.calls.contains("sound1.stop"));
}

TEST_F(RecordingTest, StopPlaybackBeforeAnyPlayDoesNothing)
{
    EXPECT_EQ(controller.StopPlayRecording(), 0);
    // Not even a query may show up in the list, since there is no sound to ask.
    EXPECT_TRUE(fake.calls.calls().empty());
}

TEST_F(RecordingTest, PlayAfterDiscardPlaysNothing)
{
    controller.StartRecording();
    controller.StopRecording();
    controller.PlayRecording();
    ASSERT_NE(controller.sound, nullptr);

    controller.ResetRecording();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    controller.PlayRecording();

    // The old sound is dropped even though no new one could be made for the missing file. The
    // count of created sounds stays 1, and the failure is silent: no alert and no log line.
    EXPECT_EQ(controller.sound, nullptr);
    EXPECT_EQ(fake.sounds.m_created.size(), 1u);
    EXPECT_FALSE(fake.calls.contains("alert."));
    EXPECT_TRUE(fake.log.m_lines.empty());
    // With no sound left, a stop request does nothing.
    controller.StopPlayRecording();
    EXPECT_FALSE(fake.calls.contains("sound1.stop"));
}

TEST_F(RecordingTest, DiscardTwiceAndDiscardWithNoFileDoNothingMore)
{
    // Comes before any recording, so there is no file to remove and this must pass without a log
    // line.
    controller.ResetRecording();
    controller.StartRecording();
    controller.StopRecording();
    ASSERT_TRUE(std::filesystem::exists(m_path));

    controller.ResetRecording();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    controller.ResetRecording();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_TRUE(fake.log.m_lines.empty());
}

TEST_F(RecordingTest, DiscardLeavesTheRecordingTheFlagAndTheRecorderAlone)
{
    controller.StartRecording();
    // Only the file is touched. The recorder goes on and still needs a stop of its own.
    controller.ResetRecording();
    EXPECT_EQ(controller.gIsRecording, 1);
    ASSERT_NE(controller._audioRecorder, nullptr);
    EXPECT_TRUE(controller._audioRecorder->isRecording());
    EXPECT_FALSE(fake.calls.contains("recorder.stop"));
}

TEST_F(RecordingTest, DiscardRemovesOnlyTheRecordingFile)
{
    // This name begins with the whole name of the recording, so a removal by prefix or pattern
    // would take it too.
    std::ofstream(m_dir + "/ORBA-1-2ND-2019.m4a") << "other";
    std::ofstream(m_path) << "recording";
    controller.ResetRecording();
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/ORBA-1-2ND-2019.m4a"));
}

TEST_F(RecordingTest, RecordPlayAndDiscardUseOneFile)
{
    controller.StartRecording();
    controller.StopRecording();
    // Read before the discard; the fake's description gives the path the recorder was made with.
    std::string recorded = fake.audioRecorders.m_created[0]->description();

    controller.PlayRecording();
    ASSERT_NE(controller.sound, nullptr);
    std::string played = static_cast<fakes::FakeSound&>(*controller.sound).path();

    controller.ResetRecording();

    EXPECT_EQ(recorded, "<FakeAudioRecorder " + m_path + ">");
    EXPECT_EQ(played, m_path);
    EXPECT_FALSE(std::filesystem::exists(m_path));
    // The recorder is given a URL while playback uses a plain path, so the two agree only if the
    // URL turns back into the same path.
    EXPECT_EQ(URL::fileURLWithPath(m_path).path(), m_path);
}

TEST_F(RecordingTest, TheTemporaryDirectoryIsReadOnEveryRequest)
{
    // A temporary directory whose name needs escaping in a URL.
    std::string other = m_dir + "/second dir";
    std::filesystem::create_directory(other);
    ::setenv("TMPDIR", other.c_str(), 1);

    controller.ResetRecording();
    controller.PlayRecording();
    // The path is handed over with its space unescaped, and the sound is tried although no file
    // was recorded in the new folder.
    EXPECT_TRUE(fake.calls.contains("sound.initWithContentsOfFile " + other + "/ORBA-1-2ND-2019 byReference YES"));

    controller.StartRecording();
    // The recorder's URL has the space as %20. m_dir is inserted as it is, so this holds only
    // while the test folder's own path needs no escaping.
    EXPECT_EQ(fake.audioRecorders.m_urlsSeen.back(), "file://" + m_dir + "/second%20dir/ORBA-1-2ND-2019");
}

} // namespace
