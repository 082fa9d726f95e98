#include "gtk/audio/RecordingFiles.h"

#include "gtk/audio/RecorderErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace gtk {

namespace {

// What the folder check writes: enough to find a full file system, little
// enough for a small one that still has room for a short recording.
constexpr std::size_t kCheckBytes = 4096;

} // namespace

base::Error posixError(int code, const std::string& what)
{
    return base::Error { kPOSIXErrorDomain, code, what + ": " + std::strerror(code) };
}

std::optional<std::string> createPartialRecording(const std::string& recordingPath, base::Error* error)
{
    std::string pattern = recordingPath + ".partial-XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = posixError(errno, "A recording cannot be made beside " + recordingPath);
        return std::nullopt;
    }
    ::close(fd);
    return pattern;
}

std::optional<base::Error> checkRecordingFolder(const std::string& recordingPath)
{
    base::Error error;
    std::optional<std::string> partial = createPartialRecording(recordingPath, &error);
    if (!partial)
        return error;
    std::optional<base::Error> result;
    int fd = ::open(partial->c_str(), O_WRONLY | O_CLOEXEC);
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
    ::unlink(partial->c_str());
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
