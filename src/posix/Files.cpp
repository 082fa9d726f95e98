#include "posix/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

std::optional<std::vector<std::uint8_t>> dataWithContentsOfFile(const std::string& path)
{
    auto handle = FileHandle::fileHandleForReadingAtPath(path);
    if (!handle)
        return std::nullopt;
    return handle->readDataToEndOfFile();
}

bool fileExistsAtPath(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool removeItemAtPath(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string temporaryDirectory()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string result = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    if (result.back() != '/')
        result += '/';
    return result;
}

std::optional<std::string> canonicalPath(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

namespace {

enum class FollowLinks {
    Yes,
    No,
};

// Opens the regular file at `path` for reading, as a descriptor; -1 for
// anything else. The type is looked at before the file is opened, so that a
// device is never opened at all, and again on the open file, in case the
// path changed in between; the open itself never blocks (O_NONBLOCK), so a
// FIFO that took a file's place is not waited on either.
int openRegularFile(const std::string& path, FollowLinks follow)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return -1;
    struct stat info;
    int found = follow == FollowLinks::Yes ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (found != 0 || !S_ISREG(info.st_mode))
        return -1;
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow == FollowLinks::No ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Reads from a regular file wait for the disk as usual.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

} // namespace

bool liesInsideFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return false;
    std::string prefix = folder;
    if (prefix.back() != '/')
        prefix += '/';
    // With the slash, a sibling such as "/a/b-evil" does not pass for "/a/b".
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::optional<FileHandle> openFileConfinedToFolder(const std::string& path, const std::string& folder)
{
    // A NUL would end either path early for the system.
    if (path.find('\0') != std::string::npos || folder.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> file = canonicalPath(path);
    std::optional<std::string> root = canonicalPath(folder);
    if (!file || !root || !liesInsideFolder(*file, *root))
        return std::nullopt;
    // The canonical path has no links left; one that appears there now
    // (the folder changed since) is not followed.
    int fd = openRegularFile(*file, FollowLinks::No);
    if (fd < 0)
        return std::nullopt;
    return FileHandle(fd);
}

std::optional<FileHandle> FileHandle::fileHandleForReadingAtPath(const std::string& path)
{
    int fd = openRegularFile(path, FollowLinks::Yes);
    if (fd < 0)
        return std::nullopt;
    return FileHandle(fd);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::int64_t FileHandle::seekToEndOfFile()
{
    off_t end = ::lseek(m_fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<std::int64_t>(end);
}

bool FileHandle::seekToFileOffset(std::int64_t offset)
{
    return offset >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::int64_t FileHandle::readDataOfLength(std::uint8_t* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = ::read(m_fd, buffer + done, length - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::optional<std::vector<std::uint8_t>> FileHandle::readDataToEndOfFile()
{
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    for (;;) {
        std::int64_t got = readDataOfLength(chunk, sizeof chunk);
        if (got < 0)
            return std::nullopt;
        data.insert(data.end(), chunk, chunk + got);
        if (static_cast<std::size_t>(got) < sizeof chunk)
            return data;
    }
}

} // namespace posix
