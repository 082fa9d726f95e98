// Feeds arbitrary paths and file URLs to the one rule for files that movies
// may have, over a real bundle folder made once per run: files and links
// inside, links and ".." leading out, a FIFO, a socket-free folder and a
// file beside the bundle whose name starts like it. Whatever the input, the
// rule may only ever open one of the regular files inside the bundle, and
// may never block (libFuzzer's -timeout catches a FIFO that is waited on).
//
// Input: "file:" followed by a URL, in which "$B" stands for the bundle's
// path, goes through the controller's URL-to-file path; anything else is a
// path below the bundle's Contents/Resources.

#include "app/ResourceRouting.h"
#include "posix/Files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Fixture {
    fs::path top;
    fs::path bundle;
    fs::path resources;
    // The content of every regular file inside the bundle; each differs from
    // the files outside it.
    std::set<std::string> inside;

    Fixture()
    {
        std::string pattern = (fs::temp_directory_path() / "brindlewick-fuzz-confinement-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        top = pattern;
        bundle = top / "Brindlewick.app";
        resources = bundle / "Contents" / "Resources";
        fs::create_directories(resources / "sub" / "deeper");
        fs::create_directories(resources / "folder.txt");
        fs::create_directories(top / "Brindlewick.app-evil");
        file(resources / "a.txt", "inside a");
        file(resources / "sub" / "b.txt", "inside b");
        file(resources / "sub" / "deeper" / "c.txt", "inside c");
        file(bundle / "Contents" / "Info.plist", "inside plist");
        file(top / "secret.txt", "OUTSIDE secret");
        file(top / "Brindlewick.app-evil" / "x.txt", "OUTSIDE sibling");
        fs::create_symlink("a.txt", resources / "link-in.txt");
        fs::create_symlink("../a.txt", resources / "sub" / "up-in.txt");
        fs::create_directory_symlink("sub", resources / "sub-link");
        fs::create_symlink("../../../secret.txt", resources / "link-out.txt");
        fs::create_symlink(top / "secret.txt", resources / "http_link.txt");
        fs::create_directory_symlink(top, resources / "up");
        fs::create_directory_symlink("/etc", resources / "etc");
        fs::create_symlink("loop", resources / "loop");
        fs::create_symlink("/dev/zero", resources / "zero");
        check(::mkfifo((resources / "fifo").c_str(), 0600) == 0);
        fs::create_symlink("fifo", resources / "sub" / "fifo-link");
    }
    ~Fixture()
    {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }

    void file(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        if (text.starts_with("inside"))
            inside.insert(text);
    }
};

// Made on first use, removed when the fuzzer exits.
Fixture& fixture()
{
    static Fixture made;
    return made;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = fixture();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<posix::FileHandle> handle;
    if (text.starts_with("file:")) {
        replaceAll(text, "$B", f.bundle.string());
        std::optional<base::URL> url = base::URL::URLWithString(text);
        if (!url)
            return 0;
        handle = app::openBundleFileForURL(*url, f.bundle.string());
    } else {
        handle = posix::openFileConfinedToFolder((f.resources / text).string(), f.bundle.string());
    }
    if (handle) {
        std::optional<std::vector<std::uint8_t>> content = handle->readDataToEndOfFile();
        check(content.has_value());
        check(f.inside.contains(std::string(content->begin(), content->end())));
    }
    return 0;
}
