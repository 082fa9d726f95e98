#include "gtk/audio/RecordingFiles.h"

#include "gtk/audio/RecorderErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gtk {

namespace {

// What the folder check writes: enough to find a full file system, little
// enough for a small one that still has room for a short recording.
constexpr std::size_t kCheckBytes = 4096;

// What PartialRecording adds to the recording's name; mkostemp() puts six
// characters after it.
constexpr const char* kPartialInfix = ".partial-";
constexpr std::size_t kPartialSuffixLength = 6;

} // namespace

base::Error posixError(int code, const std::string& what)
{
    return base::Error { kPOSIXErrorDomain, code, what + ": " + std::strerror(code) };
}

std::optional<PartialRecording> PartialRecording::create(const std::string& recordingPath, base::Error* error)
{
    std::string pattern = recordingPath + kPartialInfix + std::string(kPartialSuffixLength, 'X');
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = posixError(errno, "A recording cannot be made beside " + recordingPath);
        return std::nullopt;
    }
    // Nobody else has the new file open yet, so the lock is always granted;
    // a file system without flock() support (EINVAL, ENOLCK) still takes
    // the recording, its leftovers are then simply never removed.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return PartialRecording(std::move(pattern), fd);
}

PartialRecording::PartialRecording(std::string path, int lock)
    : m_path(std::move(path))
    , m_lock(lock)
{
}

PartialRecording::PartialRecording(PartialRecording&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_lock(std::exchange(other.m_lock, -1))
{
}

PartialRecording& PartialRecording::operator=(PartialRecording&& other) noexcept
{
    if (this != &other) {
        if (m_lock >= 0)
            ::close(m_lock);
        m_path = std::move(other.m_path);
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

PartialRecording::~PartialRecording()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

int removeAbandonedRecordings(const std::string& recordingPath, std::chrono::seconds minimumAge)
{
    std::filesystem::path recording(recordingPath);
    std::string prefix = recording.filename().string() + kPartialInfix;
    std::filesystem::path folderPath = recording.has_parent_path() ? recording.parent_path() : std::filesystem::path(".");
    DIR* folder = ::opendir(folderPath.c_str());
    if (!folder)
        return 0;
    int folderFd = ::dirfd(folder);
    std::time_t now = std::time(nullptr);
    int removed = 0;
    while (dirent* entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + kPartialSuffixLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // Never follows a link, never waits on a FIFO.
        int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        bool abandoned = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && opened.st_mtime <= now - static_cast<std::time_t>(minimumAge.count())
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // The name must still be the file that was looked at.
        struct stat named {};
        if (abandoned && ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino
            && ::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(folder);
    return removed;
}

std::optional<base::Error> checkRecordingFolder(const std::string& recordingPath)
{
    base::Error error;
    std::optional<PartialRecording> partial = PartialRecording::create(recordingPath, &error);
    if (!partial)
        return error;
    std::optional<base::Error> result;
    int fd = ::open(partial->path().c_str(), O_WRONLY | O_CLOEXEC);
    std::vector<char> block(kCheckBytes, 0);
    if (fd < 0) {
        result = posixError(errno, "A recording cannot be written beside " + recordingPath);
    } else {
        ssize_t written = ::write(fd, block.data(), block.size());
        int code = written < 0 ? errno : (static_cast<std::size_t>(written) < block.size() ? ENOSPC : 0);
        if (!code && ::fsync(fd) != 0)
            code = errno;
        if (code)
            result = posixError(code, "A recording cannot be written beside " + recordingPath);
        ::close(fd);
    }
    ::unlink(partial->path().c_str());
    return result;
}

std::optional<base::Error> commitRecording(const std::string& partialPath, const std::string& recordingPath)
{
    if (::rename(partialPath.c_str(), recordingPath.c_str()) == 0)
        return std::nullopt;
    base::Error error = posixError(errno, "The recording cannot take the name " + recordingPath);
    discardRecording(partialPath);
    return error;
}

void discardRecording(const std::string& partialPath)
{
    ::unlink(partialPath.c_str());
}

} // namespace gtk
