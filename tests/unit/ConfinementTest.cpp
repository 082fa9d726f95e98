// The one rule for files that movies may have (posix::openFileConfinedToFolder)
// over a real folder with links, "..", escapes and every kind of file.

#include "posix/Files.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace posix;
namespace fs = std::filesystem;

namespace {

// A failed read gives a text of its own, so that it can't pass for an empty file, whose content is
// "".
std::string contentOf(FileHandle& handle)
{
    std::optional<std::vector<std::uint8_t>> data = handle.readDataToEndOfFile();
    return data ? std::string(data->begin(), data->end()) : "(unreadable)";
}

// <top>/Brindlewick.app is the folder that serves; beside it lie a secret,
// a sibling whose name starts like it, and a link to it.
class ConfinementTest : public ::testing::Test {
protected:
    ConfinementTest()
    {
        root = top / "Brindlewick.app";
        fs::path resources = root / "Contents" / "Resources";
        fs::create_directories(resources / "sub");
        // A folder with the name of a file: only its type can tell it apart.
        fs::create_directories(resources / "folder.txt");
        fs::create_directories(top / "Brindlewick.app-evil");
        write(resources / "a.txt", "a");
        write(resources / "empty.txt", "");
        write(resources / "sub" / "b.txt", "b");
        write(top / "secret.txt", "secret");
        write(top / "Brindlewick.app-evil" / "x.txt", "evil");
        // A relative target counts from the folder that holds the link, so this one stays within
        // Resources.
        fs::create_symlink("a.txt", resources / "link-in.txt");
        fs::create_symlink(resources / "sub" / "b.txt", resources / "absolute-link-in.txt");
        fs::create_directory_symlink("sub", resources / "sub-link");
        // Three steps up from Resources lead past Contents and Brindlewick.app to the temporary
        // folder, where the secret lies.
        fs::create_symlink("../../../secret.txt", resources / "link-out.txt");
        fs::create_symlink(top / "secret.txt", resources / "http_link.txt");
        // Leads out to the temporary folder, from which a path can go on to the secret or come
        // back into Brindlewick.app.
        fs::create_directory_symlink(top, resources / "up");
        fs::create_symlink("missing.txt", resources / "dangling.txt");
        // Points to itself, so resolving it never comes to a file.
        fs::create_symlink("loop.txt", resources / "loop.txt");
        // Reading this device never reaches an end, so a rule that opened it would not finish.
        fs::create_symlink("/dev/zero", resources / "device-link");
        fs::create_directory_symlink(root, top / "Linked.app");
        EXPECT_EQ(::mkfifo((resources / "fifo").c_str(), 0600), 0);
        fs::create_symlink("fifo", resources / "fifo-link");
        makeSocket(resources / "socket");
    }
    ~ConfinementTest() override
    {
        // Still -1 when no socket was made. This body runs before the members are destroyed, so
        // the descriptor is closed before the temporary folder goes.
        if (socketFd >= 0)
            ::close(socketFd);
    }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    // A function of its own because the ASSERT macros return from the function they stand in,
    // which a constructor doesn't allow. bind() is what creates the socket's entry in the folder.
    void makeSocket(const fs::path& path)
    {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::string text = path.string();
        // Strictly less, so that at least one zero of the cleared address is left after the path
        // to end it.
        ASSERT_LT(text.size(), sizeof address.sun_path);
        std::copy(text.begin(), text.end(), address.sun_path);
        ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    // The rule's answer, or "(refused)". A call that blocks fails the test;
    // the FIFO is then opened for writing, which lets the blocked reader go.
    std::string serve(const std::string& path, const std::string& folder)
    {
        // Runs on another thread so that this one can give up waiting. Path and folder are
        // captured by copy and belong to the task.
        auto answer = std::async(std::launch::async, [=] {
            std::optional<FileHandle> handle = openFileConfinedToFolder(path, folder);
            return handle ? contentOf(*handle) : std::string("(refused)");
        });
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << path << " blocked";
            // With O_NONBLOCK this open fails at once when no reader is waiting at the FIFO,
            // instead of blocking as well. When one is waiting it succeeds, and the close gives
            // that reader the end of the file.
            int writer = ::open((root / "Contents/Resources/fifo").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        // Also waits for a call that was late. Even without get(), the future of std::async waits
        // for its task when destroyed, so the reader had to be let go first.
        return answer.get();
    }

    // `top` is taken from this member and must come after it; `root` is filled in by the
    // constructor.
    testsupport::TemporaryDirectory folder { "brindlewick-confinement" };
    fs::path top = folder.path();
    fs::path root;
    int socketFd = -1;
};

struct Case {
    const char* path; // relative to the temporary folder, or absolute
    const char* folder; // likewise
    const char* expected; // the file's content, or "(refused)"
};

// What counts is where the path ends once links and ".." are resolved, not the way there.
// "up/secret.txt" ends outside and is refused, while "up/Brindlewick.app/Contents/Resources/a.txt"
// leaves the folder, comes back and is served. Being inside isn't enough either: /dev/null lies
// inside "/" and is refused because it is no regular file.
TEST_F(ConfinementTest, OnlyRegularFilesInsideTheCanonicalFolderAreServed)
{
    const Case cases[] = {
        // Inside, also by way of "." and "..", and through links that stay
        // inside.
        { "Brindlewick.app/Contents/Resources/a.txt", "Brindlewick.app", "a" },
        { "Brindlewick.app/Contents/Resources/empty.txt", "Brindlewick.app", "" },
        { "Brindlewick.app/Contents/Resources/./sub/../sub/b.txt", "Brindlewick.app", "b" },
        { "Brindlewick.app/Contents/Resources/link-in.txt", "Brindlewick.app", "a" },
        { "Brindlewick.app/Contents/Resources/absolute-link-in.txt", "Brindlewick.app", "b" },
        { "Brindlewick.app/Contents/Resources/sub-link/b.txt", "Brindlewick.app", "b" },
        { "Brindlewick.app/Contents/Resources/a.txt", "Brindlewick.app/", "a" },
        // The folder reached through a link is the same folder.
        { "Linked.app/Contents/Resources/a.txt", "Brindlewick.app", "a" },
        { "Brindlewick.app/Contents/Resources/a.txt", "Linked.app", "a" },
        // A narrower folder: what lies beside it is outside.
        { "Brindlewick.app/Contents/Resources/sub/b.txt", "Brindlewick.app/Contents/Resources/sub", "b" },
        { "Brindlewick.app/Contents/Resources/sub/../a.txt", "Brindlewick.app/Contents/Resources/sub", "(refused)" },
        // Out by "..", by links to files and folders outside, and by a
        // sibling whose name starts with the folder's.
        { "Brindlewick.app/Contents/Resources/../../../secret.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/../secret.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/link-out.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/http_link.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/up/secret.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/up/Brindlewick.app/Contents/Resources/a.txt", "Brindlewick.app", "a" },
        { "Brindlewick.app-evil/x.txt", "Brindlewick.app", "(refused)" },
        { "secret.txt", "Brindlewick.app", "(refused)" },
        // Not there.
        { "Brindlewick.app/Contents/Resources/missing.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/dangling.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/loop.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/a.txt", "Missing.app", "(refused)" },
        { "", "Brindlewick.app", "(refused)" },
        // Not regular files: never opened, never waited on.
        { "Brindlewick.app/Contents/Resources/fifo", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/fifo-link", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/socket", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/folder.txt", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app", "Brindlewick.app", "(refused)" },
        { "Brindlewick.app/Contents/Resources/device-link", "Brindlewick.app", "(refused)" },
        { "/dev/zero", "/dev", "(refused)" },
        { "/dev/null", "/", "(refused)" },
    };
    for (const Case& c : cases) {
        // Absolute texts such as "/dev/zero" are used as they are; others are placed in the
        // temporary folder, "secret.txt" becoming <top>/secret.txt.
        auto place = [&](const char* text) { return text[0] == '/' ? std::string(text) : (top / text).string(); };
        // An empty path is handed on empty. place() would turn it into the temporary folder
        // itself, and the row would no longer test the empty path.
        std::string path = c.path[0] ? place(c.path) : std::string();
        EXPECT_EQ(serve(path, place(c.folder)), c.expected) << c.path << " from " << c.folder;
    }
}

// A C call that takes a path stops at the first NUL, so "a.txt\0.png" would open a.txt while the
// whole string seems to name a .png. The first check shows that the same file is served without
// the NUL.
TEST_F(ConfinementTest, ANulInEitherPathIsRefused)
{
    std::string file = (root / "Contents/Resources/a.txt").string();
    EXPECT_EQ(serve(file, root.string()), "a");
    // The length is given because a plain literal would end at its first character, the NUL, and
    // add nothing.
    EXPECT_EQ(serve(file + std::string("\0.png", 5), root.string()), "(refused)");
    EXPECT_EQ(serve(file, root.string() + std::string("\0/x", 3)), "(refused)");
}

// The plain open has no folder to keep to, so the link to the secret is followed here, where the
// confined open refuses it. The check of the type is the same for both.
TEST_F(ConfinementTest, PlainOpenFollowsLinksButRefusesAnythingButRegularFiles)
{
    fs::path resources = root / "Contents" / "Resources";
    // Runs on the test's own thread, without the time limit of serve().
    auto open = [](const fs::path& path) {
        std::optional<FileHandle> handle = FileHandle::fileHandleForReadingAtPath(path.string());
        return handle ? contentOf(*handle) : std::string("(refused)");
    };
    EXPECT_EQ(open(resources / "link-out.txt"), "secret");
    EXPECT_EQ(open(resources / "a.txt"), "a");
    // A FIFO without a writer would block a plain open(); it is refused on
    // its type instead (the test would hang here otherwise).
    EXPECT_EQ(open(resources / "fifo"), "(refused)");
    EXPECT_EQ(open(resources / "fifo-link"), "(refused)");
    EXPECT_EQ(open(resources / "socket"), "(refused)");
    EXPECT_EQ(open(resources / "folder.txt"), "(refused)");
    EXPECT_EQ(open("/dev/zero"), "(refused)");
    // Reading a whole file by its path refuses the FIFO in the same way.
    EXPECT_FALSE(dataWithContentsOfFile((resources / "fifo").string()));
}

// Works on the text of the paths alone; none of these files need exist.
TEST(LiesInsideFolderTest, ComparesWholeComponents)
{
    struct Inside {
        const char* path;
        const char* folder;
        bool inside;
    };
    // A folder is not inside itself, with or without a slash at its end. "/b/App.apps/x" begins
    // with the characters of "/b/App.app" but differs in the component, so it is outside. A slash
    // at the end of the folder changes nothing, "/" holds each path below it, and a relative or
    // empty folder holds nothing.
    const Inside cases[] = {
        { "/b/App.app/Contents/x.txt", "/b/App.app", true },
        { "/b/App.app/x", "/b/App.app", true },
        { "/b/App.app", "/b/App.app", false },
        { "/b/App.app/", "/b/App.app", false },
        { "/b/App.apps/x", "/b/App.app", false },
        { "/b/x", "/b/App.app", false },
        { "/a/b/c", "/a/b", true },
        { "/a/b/c/d", "/a/b/", true },
        { "/a/b", "/a/b", false },
        { "/a/b/", "/a/b", false },
        { "/a/bc", "/a/b", false },
        { "/a", "/a/b", false },
        { "/x", "/", true },
        { "/", "/", false },
        { "a/b", "a", false },
        { "/a/b", "", false },
    };
    for (const Inside& c : cases)
        EXPECT_EQ(liesInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

} // namespace
