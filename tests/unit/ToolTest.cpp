// Runs the built brindlewick-tool and checks what it prints and how it exits.

#include "ArchiveTestSupport.h"
#include "archive/ArchiveIndex.h"
#include "ToolRunner.h"
#include "support/Subprocess.h"

#include <array>
#include <memory>
#include <span>
#include <sstream>

#ifndef BRINDLEWICK_TOOL_PATH
#error "BRINDLEWICK_TOOL_PATH must name the built brindlewick-tool"
#endif

using namespace archivetest;
using tooltest::ToolRun;
using tooltest::runTool;
using testsupport::hex32;
namespace fs = std::filesystem;

namespace {

// Runs the built tool as a separate process against files in a temporary folder and compares its
// exit status, standard output and standard error with exact expected text. Archives come either
// from the tool's own pack command or from the test support's writer, so packing and reading are
// also checked apart from each other. In the tests here, status 0 goes with success, 1 with a
// refused or missing input and 2 with bad usage. The agreement tests near the end also call the
// archive code in-process and require the look-up, the plausibility diagnosis, serve, cat and list
// to give matching verdicts on the same bytes.
class ToolTest : public ::testing::Test {
protected:
    // The body runs after the path members below are initialised, so the archive's path is known
    // here. It creates the bundle's Resources folder because pack is handed an output path inside
    // it; the course tree appears when a test writes its files.
    ToolTest() { fs::create_directories(archive.parent_path()); }

    // Runs the tool with `arguments` and captures what it prints.
    ToolRun tool(const std::vector<std::string>& arguments) { return runTool(arguments); }

    static std::string keyHex(const Key& key) { return testsupport::hexFromBytes(key); }

    // Runs `command` with the NIST key material, then `arguments`.
    ToolRun toolWithNistKeys(const std::string& command, const std::vector<std::string>& arguments)
    {
        // The options go right after the command and before the positional arguments. This suits
        // pack, cat and serve, which take both values; list refuses --iv as bad usage, so the
        // tests of list pass --key themselves.
        std::vector<std::string> words { command, "--key", keyHex(kNistKey), "--iv", keyHex(kNistIV) };
        words.insert(words.end(), arguments.begin(), arguments.end());
        return tool(words);
    }

    // A course tree under ROOT, packed into the bundle's archive with the
    // NIST key material.
    void packSample()
    {
        writeFile(root / "DATA" / "Menu" / "start.swf", textBytes("FWS start"));
        // The sizes 9, 600000 and 0 are relied on elsewhere: the list test expects the offsets 0,
        // 9 and 600009, and the serve test needs an entry larger than one piece of 524288 bytes.
        writeFile(root / "DATA" / "big.swf", patternBytes(600000, 8));
        writeFile(root / "DATA" / "empty.bin", {});
        ToolRun run = toolWithNistKeys("pack", { root.string(), archive.string() });
        // A fatal assertion returns from this helper, not from the test that called it. The caller
        // goes on after a failed pack, so the first failure reported is the one to read.
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // Members are initialised in the order they are declared, and each path below is built from an
    // earlier member. Moving this one or the bundle further down would build paths from objects
    // that do not exist yet.
    TemporaryDirectory folder;
    fs::path root = folder.path() / "course";
    fs::path bundle = folder.path() / "Brindlewick.app";
    fs::path archive = bundle / "Contents" / "Resources" / "pendrovale.bin";
};

// CBF43926 is the standard check value of CRC-32 for the digits 1 to 9. The empty text has
// checksum 0, which shows the padding to eight digits, and after "--" the word "--key" is text to
// sum and not an option.
TEST_F(ToolTest, CrcPrintsEightLowerCaseHexDigits)
{
    ToolRun run = tool({ "crc", "123456789" });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "cbf43926\n");
    EXPECT_EQ(tool({ "crc", "" }).out, "00000000\n");
    EXPECT_EQ(tool({ "crc", "--", "--key" }).out, hex32(referenceCrc32("--key")) + "\n");
}

// The name starts at the later DATA folder, although an earlier folder is called data, and the
// escape %20 stays as it is. Without such a folder, everything after "file:" is kept, slashes
// included, and upper-cased. Text that is not a URL gives status 2, like bad usage.
TEST_F(ToolTest, NamePrintsTheDerivedNameAndItsChecksum)
{
    ToolRun run = tool({ "name", "file:///x/Contents/Resources/data/old/DATA/Menu/My%20start.swf" });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "DATA/MENU/MY%20START.SWF\t" + hex32(referenceCrc32("DATA/MENU/MY%20START.SWF")) + "\n");
    EXPECT_EQ(tool({ "name", "file:///Lessons/a.swf" }).out, "///LESSONS/A.SWF\t" + hex32(referenceCrc32("///LESSONS/A.SWF")) + "\n");
    EXPECT_EQ(tool({ "name", "not a url" }).status, 2);
}

TEST_F(ToolTest, PackWritesTheArchiveLayoutWithSortedNamedRecords)
{
    packSample();
    Bytes bytes = readFile(archive);
    std::optional<Bytes> index = readIndex(bytes, kNistKey);
    ASSERT_TRUE(index.has_value());
    // Three records of 12 bytes each: checksum, start and end, four bytes apiece with the high
    // byte first. The assertion is fatal because the loop below reads up to byte 35.
    ASSERT_EQ(index->size(), 36u);
    // Sorted by relative path: DATA/Menu/start.swf, DATA/big.swf, DATA/empty.bin.
    struct Expected {
        std::string name;
        Bytes plain;
    };
    // The order follows the names as they are on disk, before upper-casing: "M" (0x4D) sorts
    // before "b" (0x62). Sorted by the upper-cased names, BIG.SWF would come before MENU.
    std::vector<Expected> expected {
        { "DATA/MENU/START.SWF", textBytes("FWS start") },
        { "DATA/BIG.SWF", patternBytes(600000, 8) },
        { "DATA/EMPTY.BIN", {} },
    };
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bigEndianAt(*index, 12 * i), referenceCrc32(expected[i].name)) << i;
        std::uint32_t start = bigEndianAt(*index, 12 * i + 4);
        std::uint32_t end = bigEndianAt(*index, 12 * i + 8);
        EXPECT_EQ(start, offset);
        // The subtraction is unsigned, so an end before its start wraps to a huge number and fails
        // here, before the iterators below are formed from the two offsets.
        ASSERT_EQ(end - start, expected[i].plain.size());
        Bytes cipher(bytes.begin() + start, bytes.begin() + end);
        // Every entry is deciphered from the same starting IV, whatever its place in the file, so
        // one entry can be read without the ones before it.
        EXPECT_TRUE(decipher(kNistKey, kNistIV, cipher) == expected[i].plain) << i;
        // The next entry must start where this one ends, which leaves no gaps: 0 to 9, 9 to
        // 600009, then the empty entry at 600009.
        offset = end;
    }
    // Entries, index, size field, trailer and nothing else.
    EXPECT_EQ(bytes.size(), offset + 36u + 4u + 313u);
}

TEST_F(ToolTest, PackIsDeterministic)
{
    packSample();
    Bytes first = readFile(archive);
    // With the first archive gone, the second read cannot pick up the old file if packing writes
    // nothing.
    fs::remove(archive);
    packSample();
    EXPECT_TRUE(readFile(archive) == first);
}

TEST_F(ToolTest, ListPrintsTheRecords)
{
    packSample();
    ToolRun run = tool({ "list", "--key", keyHex(kNistKey), archive.string() });
    EXPECT_EQ(run.status, 0) << run.err;
    std::ostringstream expected;
    expected << "index 36 bytes\n"
             << hex32(referenceCrc32("DATA/MENU/START.SWF")) << " 0 9\n"
             << hex32(referenceCrc32("DATA/BIG.SWF")) << " 9 600009\n"
             << hex32(referenceCrc32("DATA/EMPTY.BIN")) << " 600009 600009\n";
    EXPECT_EQ(run.out, expected.str());
    // Every byte of a packed index is in a record the look-up uses.
    EXPECT_EQ(run.err, "");
}

// The look-up compares at every byte position, not just at multiples of 12. The first record
// starts at byte 2, so its end field lies at bytes 10 to 13 and holds 600, which is 0x258. A
// search for checksum 00000258 therefore stops there, before the real record at byte 26.
TEST_F(ToolTest, ListSaysWhatTheLookUpNeverReaches)
{
    // Two stray bytes, a record, a record of the same checksum, and one
    // whose checksum the first record's end offset holds.
    ArchiveWriter writer(kNistKey, kNistIV);
    ArchiveWriter::Range range = writer.appendRaw(patternBytes(600, 1));
    Bytes index { 0xEE, 0xEE };
    for (Bytes part : { record(0x01010101, range.start, range.end), record(0x01010101, 0, 1), record(static_cast<std::uint32_t>(range.end), 5, 6) })
        index.insert(index.end(), part.begin(), part.end());
    writer.setIndex(index);
    writeFile(archive, writer.build());
    ToolRun run = tool({ "list", "--key", keyHex(kNistKey), archive.string() });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "index 38 bytes\n01010101 0 600\n");
    EXPECT_EQ(run.err,
        "brindlewick-tool list: the record at byte 14 (01010101 0 1) is never used: the look-up finds 01010101 at byte 2\n"
        "brindlewick-tool list: the record at byte 26 (00000258 5 6) is never used: the look-up finds 00000258 at byte 10\n"
        "brindlewick-tool list: 2 of the index's 38 bytes belong to no record: byte 0 to 1\n");
}

TEST_F(ToolTest, ListOfARefusedIndexSaysNoIndex)
{
    ArchiveWriter writer(kNistKey, kNistIV);
    writer.addEntry("DATA/A.SWF", textBytes("a"));
    // The size field claims 10001 bytes although the index holds a single record. The refusal is
    // reported on standard output with status 1, and a file that does not exist gives the same
    // status.
    writer.setSizeField(10001);
    writeFile(archive, writer.build());
    ToolRun run = tool({ "list", "--key", keyHex(kNistKey), archive.string() });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "no index\n");
    EXPECT_EQ(tool({ "list", (folder.path() / "missing.bin").string() }).status, 1);
}

TEST_F(ToolTest, ListAndCatRefuseAnIndexOfOtherKeyMaterial)
{
    packSample();
    // The IV serves as a wrong key here: it has the right length and form, so the arguments are
    // accepted and the failure comes from the deciphered index.
    std::string otherKey = keyHex(kNistIV);
    for (const auto& arguments : { std::vector<std::string> { "list", "--key", otherKey, archive.string() },
             std::vector<std::string> { "cat", "--key", otherKey, "--iv", keyHex(kNistIV), archive.string(), "DATA/MENU/START.SWF" } }) {
        ToolRun run = tool(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.out, "") << arguments[0];
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the text begins with this prefix. The same idiom is used in the tests below.
        EXPECT_EQ(run.err.rfind("brindlewick-tool " + arguments[0] + ": The content archive " + archive.string()
                      + " does not decipher to a plausible index with this build's key material: ", 0),
            0u)
            << run.err;
        // Noise: all but the last four bytes belong to no record.
        EXPECT_NE(run.err.find(": 32 of its 36 index bytes belong to no record of an entry inside the file (" + std::to_string(fs::file_size(archive)) + " bytes)"),
            std::string::npos)
            << run.err;
    }
}

TEST_F(ToolTest, CatWritesTheDecipheredEntry)
{
    // An archive from the test's own writer, with the NIST example as entry.
    ArchiveWriter writer(kNistKey, kNistIV);
    // This entry comes first so that the one under test does not start at offset 0; cat has to use
    // the start offset from the record.
    writer.addEntry("DATA/MENU/INTRO.SWF", textBytes("intro"));
    // The published ciphertext goes in as it is, so the expected plaintext does not depend on the
    // test support's own enciphering.
    ArchiveWriter::Range range = writer.appendRaw(kNistCiphertext);
    writer.addRecord(referenceCrc32("DATA/MENU/START.SWF"), range.start, range.end);
    writeFile(archive, writer.build());

    auto cat = [&](const std::string& name) { return toolWithNistKeys("cat", { archive.string(), name }); };
    // The argument is turned into an entry name before the search: lower case is raised, and in
    // the next call the folders before DATA are dropped. The message for a missing entry quotes
    // the derived name, not the typed one.
    ToolRun run = cat("data/menu/start.swf");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(textBytes(run.out), kNistPlaintext);
    EXPECT_EQ(cat("/x/Contents/Resources/DATA/Menu/intro.swf").out, "intro");
    ToolRun missing = cat("data/menu/outro.swf");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("DATA/MENU/OUTRO.SWF"), std::string::npos) << missing.err;
}

TEST_F(ToolTest, ServeAnswersThroughTheController)
{
    packSample();
    std::string resources = "file://" + (bundle / "Contents" / "Resources").string();
    auto serve = [&](const std::string& url) { return toolWithNistKeys("serve", { bundle.string(), url }); };

    ToolRun big = serve(resources + "/DATA/big.swf");
    EXPECT_EQ(big.status, 0) << big.err;
    // The events go to standard error and the served bytes to standard output. An entry is
    // delivered in pieces of at most 524288 bytes, so 600000 bytes arrive as 524288 and 75712.
    EXPECT_EQ(big.err, "load code 2\nresponse 600000\npieces 524288,75712\nfinished\n");
    EXPECT_TRUE(textBytes(big.out) == patternBytes(600000, 8));

    // The part from the question mark on stays in the derived name, so the packed DATA/EMPTY.BIN
    // does not match.
    ToolRun empty = serve(resources + "/data/EMPTY.bin?.swf");
    EXPECT_EQ(empty.err, "load code 2\nunanswered\n"); // named DATA/EMPTY.BIN?.SWF
    EXPECT_EQ(empty.status, 1);

    ToolRun none = serve(resources + "/DATA/empty.bin.swf");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "load code 2\nunanswered\n");

    // This file lies beside the archive and is not an entry of it, yet it is answered with its
    // bytes unchanged.
    writeFile(bundle / "Contents" / "Resources" / "notes.txt", textBytes("plain"));
    ToolRun plain = serve(resources + "/notes.txt");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "load code 2\nresponse 5\npieces 5\nfinished\n");
    EXPECT_EQ(plain.out, "plain");

    // A web address gets another load code and no response lines, and that still counts as
    // success, unlike a file address that stays unanswered.
    ToolRun web = serve("http://example.org/a.swf");
    EXPECT_EQ(web.status, 0);
    EXPECT_EQ(web.err, "load code 1\n");

    // With the wrong key the index deciphers to noise: the controller says
    // so in its log when it starts, and nothing is found.
    ToolRun wrongKey = tool({ "serve", "--key", keyHex(kNistIV), "--iv", keyHex(kNistIV), bundle.string(), resources + "/DATA/big.swf" });
    EXPECT_EQ(wrongKey.status, 1);
    std::string diagnosis = "log: The content archive " + archive.string() + " does not decipher to a plausible index with this build's key material: ";
    ASSERT_EQ(wrongKey.err.rfind(diagnosis, 0), 0u) << wrongKey.err;
    // What follows the first line break must be exactly these two lines, so the diagnosis is a
    // single log line that comes before the request is handled.
    EXPECT_EQ(wrongKey.err.substr(wrongKey.err.find('\n') + 1), "load code 2\nunanswered\n");
}

// An entry of no bytes is still found: it gives a response of length 0, one piece of size 0 and
// status 0, where a missing entry gives "unanswered" and status 1. The folder /x/ is outside the
// bundle, so the answer depends on the name from DATA on.
TEST_F(ToolTest, ServeOfAnEmptyEntryIsOneEmptyPiece)
{
    ArchiveWriter writer(kNistKey, kNistIV);
    writer.addEntry("DATA/EMPTY.SWF", {});
    writeFile(archive, writer.build());
    ToolRun run = toolWithNistKeys("serve", { bundle.string(), "file:///x/DATA/empty.swf" });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "load code 2\nresponse 0\npieces 0\nfinished\n");
    EXPECT_TRUE(run.out.empty());
}

TEST_F(ToolTest, PackRefusesNamesThatWouldClashInTheIndex)
{
    // Two files whose entry names are equal once upper-cased.
    writeFile(root / "DATA" / "a.swf", textBytes("1"));
    // Both files can exist only on a file system that tells upper from lower case. Their entry
    // names, and so their checksums, are the same, and a look-up could reach just one of them. The
    // message must name both files as they are on disk, and no archive may be left behind.
    writeFile(root / "DATA" / "A.SWF", textBytes("2"));
    ToolRun same = tool({ "pack", root.string(), archive.string() });
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("DATA/a.swf"), std::string::npos) << same.err;
    EXPECT_NE(same.err.find("DATA/A.SWF"), std::string::npos) << same.err;
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ToolTest, PackRefusesAChecksumThatAnEarlierOffsetHolds)
{
    // A name whose checksum is small enough to be an end offset: give the
    // first entry exactly that many bytes, and the look-up of the second
    // would stop in the first record's end field.
    std::string late;
    std::uint32_t checksum = 0;
    for (int i = 0; late.empty(); ++i) {
        std::string candidate = "DATA/Z" + std::to_string(i) + ".BIN";
        // About one name in 4096 has a checksum below 2^20, so the search ends after some
        // thousands of tries on average, and the file that gets this many bytes stays under 1 MiB.
        if (referenceCrc32(candidate) < (1u << 20)) {
            late = candidate;
            checksum = referenceCrc32(candidate);
        }
    }
    // A.BIN sorts before the Z name and so starts at offset 0, which makes its end offset equal to
    // its size and thus to the other name's checksum.
    writeFile(root / "DATA" / "A.BIN", patternBytes(checksum, 1));
    writeFile(root / late, textBytes("late"));
    ToolRun run = tool({ "pack", root.string(), archive.string() });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(late), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("DATA/A.BIN"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(archive));

    // One byte more and the two pack.
    writeFile(root / "DATA" / "A.BIN", patternBytes(checksum + 1, 1));
    // The first end offset is now the checksum plus one, so the look-up of the second name passes
    // over that field and reaches its own record.
    EXPECT_EQ(tool({ "pack", root.string(), archive.string() }).status, 0);
}

TEST_F(ToolTest, PackRefusesMoreFilesThanTheIndexHolds)
{
    // The limit is 833 records, or 9996 bytes of index; 834 would take 10008. The files are empty
    // since just their number matters, and removing one brings the tree to exactly the limit.
    for (int i = 0; i < 834; ++i)
        writeFile(root / "DATA" / ("F" + std::to_string(i) + ".SWF"), {});
    ToolRun run = tool({ "pack", root.string(), archive.string() });
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("833"), std::string::npos) << run.err;
    fs::remove(root / "DATA" / "F0.SWF");
    EXPECT_EQ(tool({ "pack", root.string(), archive.string() }).status, 0);
    EXPECT_EQ(tool({ "list", archive.string() }).out.substr(0, 17), "index 9996 bytes\n");
}

// Without key options, pack, list and cat must fall back to the same built-in values. The last
// check shows that those are not the NIST key: otherwise the round trip could not tell the
// defaults from the sample key.
TEST_F(ToolTest, PackWithTheBuildKeysIsReadByTheDefaultListAndCat)
{
    writeFile(root / "DATA" / "Menu" / "start.swf", textBytes("FWS start"));
    ASSERT_EQ(tool({ "pack", root.string(), archive.string() }).status, 0);
    EXPECT_EQ(tool({ "cat", archive.string(), "DATA/Menu/start.swf" }).out, "FWS start");
    // Not the NIST key.
    EXPECT_EQ(tool({ "cat", "--key", keyHex(kNistKey), archive.string(), "DATA/Menu/start.swf" }).status, 1);
}

TEST_F(ToolTest, LipSyncMakesAndReadsTracks)
{
    writeFile(folder.path() / "track.txt", textBytes("# hello\n0 5 9,10\n 208 1 # after the end\n"));
    fs::path lip = folder.path() / "track.LIP";
    ToolRun make = tool({ "lipsync", "--make", (folder.path() / "track.txt").string(), lip.string() });
    EXPECT_EQ(make.status, 0) << make.err;
    Bytes file = readFile(lip);
    // Six values follow a 20-byte header, and byte 16 holds their number. Spaces, commas and line
    // breaks all separate values, and text from "#" to the end of the line is skipped.
    ASSERT_EQ(file.size(), 26u);
    EXPECT_EQ(file[16], 6);
    EXPECT_EQ(file[17], 0);
    EXPECT_EQ(Bytes(file.begin() + 20, file.end()), (Bytes { 0, 5, 9, 10, 208, 1 }));
    ToolRun read = tool({ "lipsync", lip.string() });
    EXPECT_EQ(read.status, 0);
    // Each value is printed as the character 48 above it: 0, 5 and 9 become digits and 10 becomes
    // ":". 208 plus 48 is 256, which is zero in one byte, and the output stops there, so the final
    // 1 is not shown.
    EXPECT_EQ(read.out, "059:\n");

    // 256 is the first value that does not fit in a byte. The error must give the line of the
    // source text that holds it.
    writeFile(folder.path() / "bad.txt", textBytes("1 2\n3 256\n"));
    ToolRun bad = tool({ "lipsync", "--make", (folder.path() / "bad.txt").string(), lip.string() });
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("line 2"), std::string::npos) << bad.err;
    EXPECT_EQ(tool({ "lipsync", (folder.path() / "missing.LIP").string() }).status, 1);
}

TEST_F(ToolTest, OptionsTakeEitherFormAnywhereAndTheLastOneCounts)
{
    packSample();
    std::string expected = tool({ "list", "--key", keyHex(kNistKey), archive.string() }).out;
    // Fixes that the reference output is a real listing. Without this, the comparisons below could
    // pass on two outputs that are both empty.
    ASSERT_EQ(expected.substr(0, 15), "index 36 bytes\n");
    EXPECT_EQ(tool({ "list", archive.string(), "--key=" + keyHex(kNistKey) }).out, expected);
    EXPECT_EQ(tool({ "list", "--key", keyHex(kNistIV), "--key", keyHex(kNistKey), archive.string() }).out, expected);
    // The index deciphered with the other key: noise for records.
    EXPECT_NE(tool({ "list", "--key", keyHex(kNistKey), "--key", keyHex(kNistIV), archive.string() }).out, expected);
}

// ---- look-up, diagnosis and tools agree ------------------------------------

enum class Layout {
    // Records at multiples of 12, as the tool packs them.
    Aligned,
    // Three stray bytes, A's record, a second record of A's checksum (with
    // B's range), B's and C's records, one stray byte: no record at a
    // multiple of 12.
    Unaligned,
    // The size field ends the index five bytes into C's record: the look-up
    // reads the rest of C's record as zeros and serves C as an empty entry.
    IndexCutShort,
    // The aligned archive cut to its first 300 bytes: no index.
    FileCutShort,
};

// One archive layout and key with the verdicts expected for it. The test works out the same
// verdicts from the archive code and then holds the tool to them; an index that does not load is
// never counted as plausible.
struct AgreementCase {
    const char* label;
    Layout layout;
    bool otherKey;
    // What the look-up makes of it: whether the index loads and is
    // plausible, and which of A, B and C it serves.
    bool loads;
    bool plausible;
    // In the order of the names and contents below, which share these positions.
    std::array<bool, 3> served;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Without it, a failure would print the struct as raw bytes.
void PrintTo(const AgreementCase& c, std::ostream* out) { *out << c.label; }

// The fixture already derives from Test, so the parameter comes from the interface class;
// TestWithParam would bring in a second Test base.
class ArchiveAgreementTest : public ToolTest, public ::testing::WithParamInterface<AgreementCase> { };

// Already in the form that the tool derives from a URL or path, so the checksum of the text as
// written is the one that the index holds.
const std::array<std::string, 3> kNames { "DATA/A.SWF", "DATA/B.SWF", "DATA/C.SWF" };
const std::array<Bytes, 3> kContents { patternBytes(3000, 1), patternBytes(2000, 2), patternBytes(100, 3) };

// Enciphers and appends the three contents first, at 0 to 3000, 3000 to 5000 and 5000 to 5100,
// then builds the index by hand. The layouts share these entry bytes and differ in the index or in
// where the file ends.
Bytes agreementArchive(Layout layout)
{
    ArchiveWriter writer(kNistKey, kNistIV);
    std::array<ArchiveWriter::Range, 3> ranges;
    for (std::size_t i = 0; i < 3; ++i)
        ranges[i] = writer.appendRaw(encipher(kNistKey, kNistIV, kContents[i]));
    // Name and range are chosen separately, so a record can pair one name's checksum with another
    // entry's bytes.
    auto recordOf = [&](std::size_t name, std::size_t range) { return record(referenceCrc32(kNames[name]), ranges[range].start, ranges[range].end); };
    Bytes index;
    auto add = [&index](const Bytes& bytes) { index.insert(index.end(), bytes.begin(), bytes.end()); };
    switch (layout) {
    case Layout::Aligned:
    case Layout::FileCutShort:
        for (std::size_t i = 0; i < 3; ++i)
            add(recordOf(i, i));
        break;
    case Layout::Unaligned:
        add({ 9, 9, 9 });
        add(recordOf(0, 0));
        // Points A's checksum at B's bytes. A look-up that took the later of two equal checksums
        // would serve B's contents as A, and the comparison in the test would fail.
        add(recordOf(0, 1));
        add(recordOf(1, 1));
        add(recordOf(2, 2));
        add({ 9 });
        break;
    case Layout::IndexCutShort:
        for (std::size_t i = 0; i < 3; ++i)
            add(recordOf(i, i));
        // C's start is below 2^24: the one byte of it that is left is zero.
        index.resize(24 + 5);
        break;
    }
    writer.setIndex(index);
    Bytes bytes = writer.build();
    // Cut after building, so the index and the size field near the end of the file are lost as
    // well.
    if (layout == Layout::FileCutShort)
        bytes.resize(300);
    return bytes;
}

TEST_P(ArchiveAgreementTest, LookUpDiagnosisAndToolExitStatusAgree)
{
    const AgreementCase& c = GetParam();
    Bytes bytes = agreementArchive(c.layout);
    writeFile(archive, bytes);
    Key key = kNistKey;
    // One changed bit is enough to turn the deciphered index into noise. The index still loads,
    // because loading does not judge its contents.
    if (c.otherKey)
        key[0] ^= 0x01;

    // The look-up and the diagnosis, in the test's own process.
    archive::MemoryByteSource source(bytes);
    std::uint8_t keyBytes[16];
    std::copy(key.begin(), key.end(), keyBytes);
    // This form of make_unique fills the buffer with zeros. The loader wants a reference to an
    // array of exactly this size, hence the cast of the heap pointer.
    auto headerData = std::make_unique<std::uint8_t[]>(archive::kIndexCapacity);
    std::int32_t headerSz = 0;
    bool loads = archive::loadIndex(source, keyBytes, *reinterpret_cast<std::uint8_t(*)[archive::kIndexCapacity]>(headerData.get()), headerSz).status
        == archive::IndexStatus::Loaded;
    ASSERT_EQ(loads, c.loads);
    // Spans the whole buffer and not just the loaded bytes, since the look-up may read past the
    // index's end: in the cut-short layout C's record runs to byte 36 while the index has 29.
    std::span<const std::uint8_t> index(headerData.get(), archive::kIndexCapacity);
    archive::IndexReading reading = archive::readIndex(index, headerSz, static_cast<std::int64_t>(bytes.size()));
    bool plausible = loads && reading.plausible();
    EXPECT_EQ(plausible, c.plausible);
    std::string diagnosis = "log: The content archive " + archive.string() + " does not decipher to a plausible index";

    std::string resources = "file://" + (bundle / "Contents" / "Resources").string() + "/";
    for (std::size_t i = 0; i < 3; ++i) {
        std::optional<archive::EntryRange> range = archive::lookUpEntry(index, headerSz, referenceCrc32(kNames[i]));
        // A match alone is not enough. In a noisy index the four bytes may turn up by chance with
        // a range outside the file, so the range must also fit.
        bool served = range && archive::entryFitsArchive(*range, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(served, c.served[i]) << kNames[i];
        // Whatever the look-up serves, the diagnosis does not call noise.
        if (served) {
            EXPECT_TRUE(plausible) << kNames[i];
        }
        Bytes expected = c.layout == Layout::IndexCutShort && i == 2 ? Bytes() : kContents[i];

        // The controller, as the application runs it: its start-up log and
        // its answer.
        ToolRun serve = tool({ "serve", "--key", keyHex(key), "--iv", keyHex(kNistIV), bundle.string(), resources + kNames[i] });
        EXPECT_EQ(serve.status, served ? 0 : 1) << kNames[i] << "\n" << serve.err;
        // The log must hold the diagnosis exactly when the index loads without being plausible. An
        // archive with no index at all must not be reported as having the wrong key.
        EXPECT_EQ(serve.err.find(diagnosis) != std::string::npos, loads && !plausible) << kNames[i] << "\n" << serve.err;
        if (served) {
            EXPECT_TRUE(textBytes(serve.out) == expected) << kNames[i];
        }

        ToolRun cat = tool({ "cat", "--key", keyHex(key), "--iv", keyHex(kNistIV), archive.string(), kNames[i] });
        EXPECT_EQ(cat.status, served ? 0 : 1) << kNames[i] << "\n" << cat.err;
        if (served) {
            EXPECT_TRUE(textBytes(cat.out) == expected) << kNames[i];
            EXPECT_EQ(cat.err, "") << kNames[i];
        }
    }

    ToolRun list = tool({ "list", "--key", keyHex(key), archive.string() });
    EXPECT_EQ(list.status, plausible ? 0 : 1) << list.err;
    if (plausible) {
        std::string expected = "index " + std::to_string(headerSz) + " bytes\n";
        // The reading also holds records that the look-up never reaches, such as A's second one in
        // the unaligned layout. Those are left out of standard output.
        for (const archive::IndexRecord& record : reading.records) {
            if (record.usedByLookUp())
                expected += hex32(record.checksum) + " " + std::to_string(record.range.start) + " " + std::to_string(record.range.end) + "\n";
        }
        EXPECT_EQ(list.out, expected);
        // Each entry served is listed as it is served.
        for (std::size_t i = 0; i < 3; ++i) {
            std::optional<archive::EntryRange> range = archive::lookUpEntry(index, headerSz, referenceCrc32(kNames[i]));
            if (c.served[i]) {
                EXPECT_NE(list.out.find(hex32(referenceCrc32(kNames[i])) + " " + std::to_string(range->start) + " " + std::to_string(range->end) + "\n"), std::string::npos)
                    << kNames[i] << "\n"
                    << list.out;
            }
        }
    } else {
        // The two failures look different: an index that loads as noise prints nothing on standard
        // output, while one that does not load prints "no index". Both give status 1.
        EXPECT_EQ(list.out, loads ? "" : "no index\n");
    }
}

// The labels become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveAgreementTest,
    ::testing::Values(
        AgreementCase { "aligned", Layout::Aligned, false, true, true, { true, true, true } },
        AgreementCase { "unaligned", Layout::Unaligned, false, true, true, { true, true, true } },
        AgreementCase { "alignedWithAnotherKey", Layout::Aligned, true, true, false, { false, false, false } },
        AgreementCase { "unalignedWithAnotherKey", Layout::Unaligned, true, true, false, { false, false, false } },
        AgreementCase { "indexCutShort", Layout::IndexCutShort, false, true, true, { true, true, true } },
        AgreementCase { "fileCutShort", Layout::FileCutShort, false, false, false, { false, false, false } }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ToolTest, HelpAndBadUsage)
{
    ToolRun help = tool({ "--help" });
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(tool({ "-h" }).out, help.out);
    EXPECT_EQ(tool({ "help" }).out, help.out);
    for (const char* command : { "crc", "name", "list", "cat", "serve", "lipsync", "pack" }) {
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
        ToolRun own = tool({ command, "--help" });
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_NE(own.out.find(std::string("brindlewick-tool ") + command), std::string::npos) << command;
    }
    EXPECT_EQ(tool({}).status, 2);
    // The files named in the calls below are not created, and the status is still 2 and not 1: the
    // arguments are judged before a file is opened.
    EXPECT_EQ(tool({ "frobnicate" }).status, 2);
    EXPECT_EQ(tool({ "crc" }).status, 2);
    EXPECT_EQ(tool({ "crc", "a", "b" }).status, 2);
    EXPECT_EQ(tool({ "list", "--iv", keyHex(kNistIV), "x.bin" }).status, 2);
    EXPECT_EQ(tool({ "cat", "--key", "abc", "x.bin", "n" }).status, 2);
    // The right length for 16 bytes but not hexadecimal, where the call above has the wrong
    // length.
    EXPECT_EQ(tool({ "cat", "--key", std::string(32, 'g'), "x.bin", "n" }).status, 2);
    EXPECT_EQ(tool({ "pack", "--key" }).status, 2);
    EXPECT_EQ(tool({ "serve", "x" }).status, 2);
    // Options are recognised after positional arguments too, so "-x" is taken as an unknown option
    // and not as text.
    EXPECT_EQ(tool({ "crc", "a", "-x" }).status, 2);
    EXPECT_EQ(tool({ "lipsync", "--make", "source.txt" }).status, 2);
    EXPECT_EQ(tool({ "lipsync", "a.LIP", "b.LIP" }).status, 2);
    EXPECT_EQ(tool({ "lipsync", "--make=yes", "source.txt", "out.LIP" }).status, 2);
    ToolRun usage = tool({ "cat", "x.bin" });
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(usage.out.empty());
    EXPECT_EQ(usage.err.rfind("brindlewick-tool cat: ", 0), 0u) << usage.err;
}

} // namespace
