/*
 * Sends load questions and stream requests to the controller through fake views and streams, and
 * checks what gets answered and with which bytes. Archive tests fill a writer with entries,
 * install it so that the controller reads the index, and then request a URL; the stream handed
 * back has recorded the answer. A URL with .swf in its text is turned into an upper-case entry
 * name and looked up in the archive, while the other resources are read from disk and must lie
 * inside the bundle folder. A request that cannot be served leaves the stream untouched, with no
 * response and no error.
 */
#include "ArchiveTestSupport.h"
#include "ControllerTestSupport.h"
#include "FakeStream.h"
#include "support/TestNames.h"

#include "archive/EntryName.h"
#include "app/ResourceRouting.h"

#include <memory>
#include <sys/stat.h>

using namespace archivetest;
using base::URL;

namespace {

// A text that does not parse fails the test but still yields a default URL, so the caller goes on
// without reading an empty optional.
URL urlFor(const std::string& text)
{
    std::optional<URL> url = URL::URLWithString(text);
    EXPECT_TRUE(url.has_value()) << text;
    return url.value_or(URL());
}

// ---- load codes ----------------------------------------------------------

struct LoadCodeCase {
    const char* url;
    // Expected answer: 1 when the view loads the URL itself, 2 when the delegate does.
    std::int32_t code;
};

// GoogleTest finds PrintTo by argument lookup and uses it in failure messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const LoadCodeCase& c, std::ostream* out)
{
    *out << c.url << " is loaded by the " << (c.code == platform::FlashLoadByView ? "view" : "delegate");
}

class LoadCodeTest : public ControllerTest, public ::testing::WithParamInterface<LoadCodeCase> { };

TEST_P(LoadCodeTest, HttpAnywhereInAnyCaseIsLoadedByTheView)
{
    fakes::FakeFlashView view(fake.calls, "view", {});
    EXPECT_EQ(controller.netscapeViewShouldLoadRequestOnTarget(view, base::URLRequest { urlFor(GetParam().url) }, 0), GetParam().code);
}

// The search for "http" covers the whole URL text and ignores case. A folder called HtTpdocs or a
// query of from=http is therefore enough for code 1 even on a file URL, while "htt/p" is broken by
// the slash and gives 2. The https row passes because it contains http.
INSTANTIATE_TEST_SUITE_P(Urls, LoadCodeTest,
    ::testing::Values(
        LoadCodeCase { "http://example.org/lesson.swf", 1 },
        LoadCodeCase { "HTTP://EXAMPLE.ORG/", 1 },
        LoadCodeCase { "https://example.org/", 1 },
        LoadCodeCase { "file:///home/me/HtTpdocs/a.swf", 1 },
        LoadCodeCase { "file:///x/a.txt?from=http", 1 },
        LoadCodeCase { "file:///x/Contents/Resources/DATA/Menu/start.swf", 2 },
        LoadCodeCase { "file:///x/Contents/Resources/notes.txt", 2 },
        LoadCodeCase { "file:///x/htt/p.swf", 2 },
        LoadCodeCase { "ftp://host/file", 2 }),
    [](const auto& info) { return testsupport::testNameFrom(info.param.url); });

// ---- archive entries -----------------------------------------------------

// A bundle folder on disk with the archive in Contents/Resources, and the
// controller keyed with the NIST example key and IV.
class StreamingTest : public ControllerTest {
protected:
    // The key and IV are copied straight into the controller because these tests do not go through
    // launch. The writer below gets the same pair; if the two differed, deciphered bodies would
    // not match the plain bytes.
    StreamingTest()
        : bundle(folder.path() / "Brindlewick.app")
        , resources(bundle / "Contents" / "Resources")
        , archivePath(resources / "pendrovale.bin")
    {
        std::filesystem::create_directories(resources);
        fake.bundle.m_bundlePath = bundle.string();
        fake.bundle.m_resources["pendrovale.bin"] = archivePath.string();
        std::copy(kNistKey.begin(), kNistKey.end(), controller.key1);
        std::copy(kNistIV.begin(), kNistIV.end(), controller.iv1);
    }

    // Call this after the last entry or record has been added: build() is written to disk here,
    // and the index is loaded from that file. The ASSERT leaves this helper only, so a test
    // carries on after a failed load and its later checks fail too.
    void install(const ArchiveWriter& writer)
    {
        writeFile(archivePath, writer.build());
        controller.initMainApp();
        ASSERT_GT(controller.headerSz, 0);
    }

    std::unique_ptr<fakes::FakeStream> request(const URL& url)
    {
        auto stream = std::make_unique<fakes::FakeStream>(url);
        controller.netscapeViewLoadStream(view, *stream);
        // The message part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(stream->violations().empty()) << stream->violations().front();
        return stream;
    }
    std::unique_ptr<fakes::FakeStream> request(const std::string& text) { return request(urlFor(text)); }

    // This path is not the temporary bundle's. Archive requests still succeed with it, because the
    // entry name is cut from the text starting at DATA/ and the folders before it do not matter.
    static constexpr const char* kStartURL = "file:///Applications/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf";

    // The four paths are built from one another in the constructor's initialiser list, and members
    // are initialised in order of declaration, so this order must stay.
    TemporaryDirectory folder;
    std::filesystem::path bundle;
    std::filesystem::path resources;
    std::filesystem::path archivePath;
    ArchiveWriter writer { kNistKey, kNistIV };
    fakes::FakeFlashView view { fake.calls, "view", {} };
};

// The parameter is the entry's plain length in bytes.
class EntrySizeTest : public StreamingTest, public ::testing::WithParamInterface<std::size_t> { };

TEST_P(EntrySizeTest, EntryArrivesDecipheredInChunksOfHalfAMebibyte)
{
    std::size_t size = GetParam();
    Bytes plain = patternBytes(size, static_cast<std::uint32_t>(size));
    // An entry in front moves the tested one away from offset 0, so a start offset that was
    // ignored would show up as wrong bytes.
    writer.addEntry("DATA/OTHER.SWF", patternBytes(1000, 1));
    ArchiveWriter::Range range = writer.addEntry("DATA/MENU/START.SWF", plain);
    install(writer);

    auto stream = request(kStartURL);
    ASSERT_TRUE(stream->response().has_value());
    EXPECT_EQ(stream->response()->url, urlFor(kStartURL));
    EXPECT_EQ(stream->response()->expectedContentLength, static_cast<long>(size));
    EXPECT_TRUE(stream->response()->mimeType.empty());
    EXPECT_TRUE(stream->response()->textEncodingName.empty());

    std::vector<std::size_t> expectedPieces;
    std::size_t left = size;
    // The loop body runs at least once, so an empty entry is expected as one piece of 0 bytes. A
    // size of 524288 gives a single full piece with no empty one after it, and 524289 gives 524288
    // and then 1.
    do {
        std::size_t piece = std::min<std::size_t>(left, 524288);
        expectedPieces.push_back(piece);
        left -= piece;
    } while (left > 0);
    EXPECT_EQ(stream->pieceSizes(), expectedPieces);
    EXPECT_TRUE(stream->body() == plain);
    EXPECT_TRUE(stream->finished());
    EXPECT_EQ(stream->events().front(), "response");
    EXPECT_EQ(stream->events().back(), "finished");
    // The controller keeps the range of the entry it served last, as offsets into the archive
    // file.
    EXPECT_EQ(controller.startOffset, range.start);
    EXPECT_EQ(controller.endOffset, range.end);
}

// The sizes sit on the edges: nothing, one byte, the 16-byte length of the IV and one more, a full
// chunk and one more, and three full chunks with a rest of 100.
INSTANTIATE_TEST_SUITE_P(Sizes, EntrySizeTest, ::testing::Values(0u, 1u, 16u, 17u, 524288u, 524289u, 3u * 524288u + 100u), ::testing::PrintToStringParamName());

TEST_F(StreamingTest, EntryIsDecipheredWithTheEntryIVAsTheNISTExampleSays)
{
    // The published ciphertext goes in as it is, with a record made by hand, so this test does not
    // depend on the writer's own enciphering. A mistake shared by writer and controller would pass
    // the other tests but not this one.
    ArchiveWriter::Range range = writer.appendRaw(kNistCiphertext);
    writer.addRecord(referenceCrc32("DATA/MENU/START.SWF"), range.start, range.end);
    install(writer);
    auto stream = request(kStartURL);
    EXPECT_EQ(stream->body(), kNistPlaintext);
    EXPECT_EQ(stream->pieceSizes(), std::vector<std::size_t> { 64 });
}

TEST_F(StreamingTest, EveryEntryStartsAFreshStreamWithTheSameIV)
{
    Bytes same = patternBytes(100, 42);
    writer.addEntry("DATA/A.SWF", same);
    // 600000 bytes take two pieces, 524288 and 75712, so this request moves the cipher well past
    // its start before the next entry is asked for.
    writer.addEntry("DATA/B.SWF", patternBytes(600000, 43));
    writer.addEntry("DATA/C.SWF", same);
    install(writer);
    // Serve them out of order, each twice: no state may carry over.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(request("file:///r/DATA/C.swf")->body(), same);
        EXPECT_TRUE(request("file:///r/DATA/B.swf")->body() == patternBytes(600000, 43));
        EXPECT_EQ(request("file:///r/DATA/A.swf")->body(), same);
    }
    // The last request was for the first entry: it starts at 0 and its 100 bytes end at 100, so
    // the end offset is one past the last byte.
    EXPECT_EQ(controller.startOffset, 0);
    EXPECT_EQ(controller.endOffset, 100);
}

struct NameCase {
    // Used as the test's name, where only letters, digits and underscores may appear.
    const char* label;
    const char* url;
    const char* name; // the entry name the archive holds
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.label << ": " << c.url << " names " << c.name;
}

class EntryNameTest : public StreamingTest, public ::testing::WithParamInterface<NameCase> { };

TEST_P(EntryNameTest, UrlFindsTheEntryUnderItsName)
{
    // The body carries the entry's own name, so serving the decoy or another record cannot pass by
    // accident.
    Bytes plain = textBytes(std::string("entry ") + GetParam().name);
    writer.addEntry("DATA/DECOY.SWF", textBytes("decoy"));
    writer.addEntry(GetParam().name, plain);
    install(writer);
    // The name is checked on its own first, which separates a wrong name from a failed lookup or a
    // wrong decipherment.
    EXPECT_EQ(archive::entryNameForURL(urlFor(GetParam().url)), GetParam().name);
    EXPECT_EQ(request(GetParam().url)->body(), plain);
}

// The name starts at the last "data/" in any case and is then upper-cased:
// /r/DATA/old/data/Menu/start.swf becomes DATA/MENU/START.SWF. In metadata.swf no slash follows
// "data", so the cut stays at the folder before it. Without such a folder the whole specifier is
// kept, with its three leading slashes. Escapes such as %20 are not decoded.
INSTANTIATE_TEST_SUITE_P(Urls, EntryNameTest,
    ::testing::Values(
        NameCase { "bundleResource", "file:///Applications/Brindlewick.app/Contents/Resources/DATA/Menu/start.swf", "DATA/MENU/START.SWF" },
        NameCase { "lowerCaseFolders", "file:///Applications/Brindlewick.app/Contents/Resources/data/menu/Start.SWF", "DATA/MENU/START.SWF" },
        NameCase { "capitalExtension", "file:///r/DATA/Lesson.SwF", "DATA/LESSON.SWF" },
        NameCase { "cutAtTheLastDataFolder", "file:///r/DATA/old/data/Menu/start.swf", "DATA/MENU/START.SWF" },
        NameCase { "noDataFolderHashesTheWholeSpecifier", "file:///Lessons/Intro.swf", "///LESSONS/INTRO.SWF" },
        NameCase { "percentEscapesKept", "file:///r/DATA/My%20Movie.swf", "DATA/MY%20MOVIE.SWF" },
        NameCase { "swfInTheQuery", "file:///r/DATA/notes.txt?v=.swf", "DATA/NOTES.TXT?V=.SWF" },
        NameCase { "swfInsideALongerExtension", "file:///r/DATA/a.swfx", "DATA/A.SWFX" },
        NameCase { "dataWithoutSlashIsNoFolder", "file:///r/DATA/metadata.swf", "DATA/METADATA.SWF" }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EntryNameBytesTest, OnlyAsciiLettersAreUpperCased)
{
    // Bytes of 0x80 and above stay as they are, whatever the locale does.
    EXPECT_EQ(archive::entryNameForResourceSpecifier("///r/data/caf\xC3\xA9/\xE9t\xE9.swf"), "DATA/CAF\xC3\xA9/\xE9T\xE9.SWF");
    // The signs next to the letter ranges stay unchanged: @ and [ enclose A to Z, ` and { enclose
    // a to z. A range check that is off by one would alter one of them.
    EXPECT_EQ(archive::entryNameForResourceSpecifier("\xFF\x80z{}~`@[a"), "\xFF\x80Z{}~`@[A");
    EXPECT_EQ(archive::entryNameForResourceSpecifier(""), "");
    // The cut may fall at position 0, and nothing needs to follow the folder; in the next case the
    // second match wins and leaves just DATA/.
    EXPECT_EQ(archive::entryNameForResourceSpecifier("DATA/"), "DATA/");
    EXPECT_EQ(archive::entryNameForResourceSpecifier("x/datA/y/dATA/"), "DATA/");
}

TEST_F(StreamingTest, ANameNotInTheIndexGetsNoAnswer)
{
    writer.addEntry("DATA/MENU/START.SWF", textBytes("start"));
    install(writer);
    auto stream = request("file:///r/DATA/Menu/stop.swf");
    // Untouched means that not even a response was sent. The offsets below keep the zeros they had
    // at construction, so a failed lookup does not store a range.
    EXPECT_FALSE(stream->touched());
    EXPECT_EQ(controller.startOffset, 0);
    EXPECT_EQ(controller.endOffset, 0);
}

TEST_F(StreamingTest, WithoutALoadedIndexNothingIsAnswered)
{
    writer.addEntry("DATA/MENU/START.SWF", textBytes("start"));
    writeFile(archivePath, writer.build());
    // initMainApp has not run: the index is empty.
    EXPECT_FALSE(request(kStartURL)->touched());
    // A refused index leaves it empty for good.
    writer.setSizeField(3);
    writeFile(archivePath, writer.build());
    // Called directly, since install() asserts a loaded index and would fail here.
    controller.initMainApp();
    EXPECT_FALSE(request(kStartURL)->touched());
}

// A range that the index may hold but the archive cannot satisfy. The offsets are signed 32-bit
// numbers, so negative values can occur.
struct DamagedRecord {
    const char* label;
    std::int32_t start;
    std::int32_t end; // relative to the file's length when `fromEnd`
    bool fromEnd;
};

void PrintTo(const DamagedRecord& c, std::ostream* out)
{
    *out << c.label << ": from " << c.start << " to " << (c.fromEnd ? "the file's end + " : "") << c.end;
}

class DamagedRecordTest : public StreamingTest, public ::testing::WithParamInterface<DamagedRecord> { };

TEST_P(DamagedRecordTest, RecordThatCannotBeServedGetsNoAnswerAtAll)
{
    writer.appendRaw(patternBytes(5000, 1));
    // The archive's length is the 5000 bytes, the 12-byte index, the size
    // field and the trailer.
    const std::int32_t length = 5000 + 12 + 4 + 313;
    // With 5000 raw bytes the file is 5329 long, so endOneBytePastTheFile gives an end of 5330.
    std::int32_t end = GetParam().fromEnd ? length + GetParam().end : GetParam().end;
    writer.addRecord(referenceCrc32("DATA/MENU/START.SWF"), GetParam().start, end);
    install(writer);
    // The rows measured from the file's end test the right boundary only if the computed length is
    // the real one.
    ASSERT_EQ(std::filesystem::file_size(archivePath), static_cast<std::uintmax_t>(length));
    auto stream = request(kStartURL);
    EXPECT_FALSE(stream->touched());
}

// bothNegative has an end 16 above its start, so a check of the difference alone would accept it;
// the start has to be checked as well.
INSTANTIATE_TEST_SUITE_P(Records, DamagedRecordTest,
    ::testing::Values(
        DamagedRecord { "endBeforeStart", 100, 50, false },
        DamagedRecord { "endOneBytePastTheFile", 100, 1, true },
        DamagedRecord { "wellPastTheFile", 0, 0x7FFFFFFF, false },
        DamagedRecord { "negativeStart", -16, 100, false },
        DamagedRecord { "bothNegative", static_cast<std::int32_t>(0x80000000), static_cast<std::int32_t>(0x80000010), false }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StreamingTest, RecordReachingExactlyToTheEndOfTheFileIsServed)
{
    writer.appendRaw(patternBytes(100, 1));
    const std::int32_t length = 100 + 12 + 4 + 313;
    // The end is exclusive, so an end equal to the file's length of 429 is still valid. From 90
    // that makes 339 bytes, running through the index, size field and trailer, which is why only
    // the length is compared and not the content.
    writer.addRecord(referenceCrc32("DATA/MENU/START.SWF"), 90, length);
    install(writer);
    auto stream = request(kStartURL);
    ASSERT_TRUE(stream->response().has_value());
    EXPECT_EQ(stream->response()->expectedContentLength, length - 90);
    EXPECT_EQ(stream->body().size(), static_cast<std::size_t>(length - 90));
}

TEST_F(StreamingTest, ArchiveGoneAfterStartUpLeavesTheRequestUnanswered)
{
    writer.addEntry("DATA/MENU/START.SWF", textBytes("start"));
    install(writer);
    // The index is already in memory, so the name is still found; the request fails when the
    // entry's bytes have to be read from the file.
    std::filesystem::remove(archivePath);
    EXPECT_FALSE(request(kStartURL)->touched());
}

// ---- plain resources -----------------------------------------------------

TEST_F(StreamingTest, PlainResourceInsideTheBundleArrivesInOnePiece)
{
    // Longer than the 524288-byte chunk used for archive entries, so a single piece shows that
    // plain files are not split.
    Bytes text = patternBytes(700000, 3);
    writeFile(resources / "Texts" / "notes.txt", text);
    URL url = URL::fileURLWithPath((resources / "Texts" / "notes.txt").string());
    auto stream = request(url);
    ASSERT_TRUE(stream->response().has_value());
    EXPECT_EQ(stream->response()->url, url);
    EXPECT_EQ(stream->response()->expectedContentLength, 700000);
    EXPECT_EQ(stream->pieceSizes(), std::vector<std::size_t> { 700000 });
    EXPECT_TRUE(stream->body() == text);
    EXPECT_EQ(stream->events(), (std::vector<std::string> { "response", "data", "finished" }));
}

TEST_F(StreamingTest, EmptyPlainResourceIsOneEmptyPiece)
{
    writeFile(resources / "empty.txt", {});
    auto stream = request(URL::fileURLWithPath((resources / "empty.txt").string()));
    ASSERT_TRUE(stream->response().has_value());
    EXPECT_EQ(stream->response()->expectedContentLength, 0);
    // One piece of 0 bytes still arrives between the response and the end, as with an empty
    // archive entry.
    EXPECT_EQ(stream->pieceSizes(), std::vector<std::size_t> { 0 });
    EXPECT_TRUE(stream->finished());
}

TEST_F(StreamingTest, PercentEscapesOfAPlainResourceAreDecodedToFindTheFile)
{
    writeFile(resources / "My Notes.txt", textBytes("spaced"));
    // Written by hand so that the escape is in the URL. Unlike an archive name, which keeps %20,
    // this path must be decoded to match the file on disk.
    auto stream = request("file://" + resources.string() + "/My%20Notes.txt");
    EXPECT_EQ(stream->body(), textBytes("spaced"));
}

TEST_F(StreamingTest, SymbolicLinkToAFileInsideTheBundleIsServed)
{
    writeFile(resources / "real.txt", textBytes("real"));
    // The link's target lies inside the bundle too, so following the link does not lead out of it.
    std::filesystem::create_symlink(resources / "real.txt", resources / "alias.txt");
    EXPECT_EQ(request(URL::fileURLWithPath((resources / "alias.txt").string()))->body(), textBytes("real"));
}

// The parameter is a URL text in which $R stands for the Resources folder and $T for the temporary
// folder above the bundle.
class OutsideTheBundleTest : public StreamingTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(OutsideTheBundleTest, IsLeftUnanswered)
{
    // Real files outside the bundle, so only the containment rule stops them.
    writeFile(folder.path() / "secret.txt", textBytes("secret"));
    // This folder's name begins with the bundle's full name, so comparing paths as plain text
    // prefixes would take it for part of the bundle.
    writeFile(folder.path() / "Brindlewick.app-evil" / "x.txt", textBytes("evil"));
    std::filesystem::create_symlink(folder.path() / "secret.txt", resources / "link.txt");
    // A linked folder in the middle of a path: up/secret.txt looks as if it were inside Resources
    // but resolves to the file above the bundle.
    std::filesystem::create_directory_symlink(folder.path(), resources / "up");
    // A folder named like a text file: it exists inside the bundle but has no bytes to serve.
    std::filesystem::create_directories(resources / "folder.txt");
    // A FIFO without a writer: opening it plainly would block the request.
    ASSERT_EQ(::mkfifo((resources / "fifo.txt").c_str(), 0600), 0);

    std::string text = GetParam();
    std::string base = "file://" + resources.string();
    std::string top = "file://" + folder.path().string();
    // The temporary path is known only at run time, so the table cannot hold it. A text without a
    // placeholder, such as the ftp one, goes through unchanged.
    for (auto [placeholder, value] : { std::pair { "$R", base }, std::pair { "$T", top } }) {
        if (std::size_t at = text.find(placeholder); at != std::string::npos)
            text.replace(at, 2, value);
    }
    auto stream = request(text);
    EXPECT_FALSE(stream->touched()) << text;
}

// Three steps up from Resources pass Contents and the bundle and reach the temporary folder, so
// both spellings, plain and escaped, name the real secret.txt.
INSTANTIATE_TEST_SUITE_P(Urls, OutsideTheBundleTest,
    ::testing::Values(
        "$R/../../../secret.txt",
        "$R/%2E%2E/%2E%2E/%2E%2E/secret.txt",
        "$R/link.txt",
        "$R/up/secret.txt",
        "$T/Brindlewick.app-evil/x.txt",
        "$T/secret.txt",
        "$R/missing.txt",
        "$R/folder.txt",
        "$R/fifo.txt",
        "file:///etc/passwd",
        "ftp://host/notes.txt",
        "data:text/plain,hello"),
    [](const auto& info) { return testsupport::testNameFrom(info.param); });

TEST_F(StreamingTest, PlainResourceNeedsNoArchive)
{
    // No archive and no index at all: plain files are still served.
    fake.bundle.m_resources.clear();
    writeFile(resources / "a.xml", textBytes("<a/>"));
    EXPECT_EQ(request(URL::fileURLWithPath((resources / "a.xml").string()))->body(), textBytes("<a/>"));
}

} // namespace
