// Which leftovers of earlier recordings a new start removes: only partial
// files of the recording's own name that nobody holds and that were left
// alone for a while, never anything else that lies in the folder.

#include "gtk/audio/RecordingFiles.h"
#include "support/Files.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using gtk::PartialRecording;
using gtk::removeAbandonedRecordings;
using testsupport::TemporaryDirectory;

namespace {

constexpr const char* kRecording = "ORBA-1-2ND-2019";

enum class Kind { File, Link, FIFO, Folder };
enum class Age { Hour, Fresh };

// One case: a single leftover, with its name, what it is and how old it is, and whether a new
// start should remove it.
struct Leftover {
    const char* name;
    Kind kind;
    Age age;
    bool removed;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Leftover. It makes a failure show the file name instead of raw bytes.
void PrintTo(const Leftover& leftover, std::ostream* out) { *out << leftover.name; }

// Sets the file back by 3600 seconds for Age::Hour and leaves a fresh one as it was made.
void age(const std::string& path, Age age)
{
    if (age == Age::Hour) {
        ASSERT_TRUE(testsupport::makeOlder(path, 3600)) << path;
    }
}

class AbandonedRecordingTest : public ::testing::TestWithParam<Leftover> { };

TEST_P(AbandonedRecordingTest, OnlyOldUnheldPartialFilesOfTheRecordingGo)
{
    TemporaryDirectory folder("brindlewick-recording-files");
    const Leftover& leftover = GetParam();
    std::string path = folder.file(leftover.name);
    // The link case points here. The file has to survive in every case, so following a link and
    // removing its target would fail the test.
    std::string outside = folder.file("outside");
    { std::ofstream(outside) << "not a recording"; }
    switch (leftover.kind) {
    // The stream is a temporary, so the file is written and closed by the end of the statement,
    // before its age is set.
    case Kind::File: { std::ofstream(path) << "half a recording"; break; }
    case Kind::Link: ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0); break;
    case Kind::FIFO: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Kind::Folder: ASSERT_TRUE(std::filesystem::create_directory(path)); break;
    }
    age(path, leftover.age);

    EXPECT_EQ(removeAbandonedRecordings(folder.file(kRecording)), leftover.removed ? 1 : 0);
    // symlink_status looks at the link itself. A plain exists() would follow it and report on the
    // target.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !leftover.removed);
    EXPECT_TRUE(std::filesystem::exists(outside));
}

// Only the first row goes; the others each miss one condition. The ending must have exactly six
// characters, so "a1B2c" with five and "a1B2c3d" with seven stay. The link, FIFO and folder have
// fitting names and are old enough, so their kind alone keeps them.
INSTANTIATE_TEST_SUITE_P(Leftovers, AbandonedRecordingTest, ::testing::Values(
    Leftover { "ORBA-1-2ND-2019.partial-a1B2c3", Kind::File, Age::Hour, true },
    Leftover { "ORBA-1-2ND-2019.partial-a1B2c3", Kind::File, Age::Fresh, false },
    Leftover { "ORBA-1-2ND-2019", Kind::File, Age::Hour, false },
    Leftover { "ORBA-1-2ND-2019.partial-a1B2c", Kind::File, Age::Hour, false },
    Leftover { "ORBA-1-2ND-2019.partial-a1B2c3d", Kind::File, Age::Hour, false },
    Leftover { "OTHER-1-2ND-2019.partial-a1B2c3", Kind::File, Age::Hour, false },
    Leftover { "ORBA-1-2ND-2019.partial-link01", Kind::Link, Age::Hour, false },
    Leftover { "ORBA-1-2ND-2019.partial-fifo01", Kind::FIFO, Age::Hour, false },
    Leftover { "ORBA-1-2ND-2019.partial-dir001", Kind::Folder, Age::Hour, false }),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// A partial file stays locked for as long as its object lives, moved or not,
// and is free to go once the object is gone.
TEST(PartialRecordingTest, APartialFileIsHeldUntilItsObjectGoes)
{
    TemporaryDirectory folder("brindlewick-recording-files");
    std::string recording = folder.file(kRecording);
    std::optional<PartialRecording> held = PartialRecording::create(recording, nullptr);
    ASSERT_TRUE(held.has_value());
    std::string path = held->path();
    EXPECT_EQ(path.rfind(recording + ".partial-", 0), 0u);
    // The path is the recording's name, ".partial-" and six more characters, the same form the
    // removal looks for.
    EXPECT_EQ(path.size(), recording.size() + std::string(".partial-").size() + 6);
    // Made old enough to be removed, so that only the hold on it can keep it.
    age(path, Age::Hour);

    std::optional<PartialRecording> moved = std::move(held);
    // A moved-from optional still contains an object, and this destroys it. Its end must not free
    // the file, whose hold has passed to `moved`.
    held.reset();
    EXPECT_EQ(removeAbandonedRecordings(recording), 0);
    EXPECT_TRUE(std::filesystem::exists(path));

    moved.reset();
    EXPECT_EQ(removeAbandonedRecordings(recording), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PartialRecordingTest, AMissingFolderTakesNoPartialFileAndHasNothingToRemove)
{
    base::Error error;
    // Creation reports failure by an empty result and fills in the error. The test above passes
    // null where it wants no details.
    EXPECT_FALSE(PartialRecording::create("/nonexistent-brindlewick/ORBA-1-2ND-2019", &error).has_value());
    EXPECT_NE(error.localizedDescription.find("No such file or directory"), std::string::npos) << error.localizedDescription;
    EXPECT_EQ(removeAbandonedRecordings("/nonexistent-brindlewick/ORBA-1-2ND-2019"), 0);
}

} // namespace
