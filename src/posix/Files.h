#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace posix {

// The whole content of the regular file at `path`, or nothing when it cannot
// be opened or read, or is not a regular file.
std::optional<std::vector<std::uint8_t>> dataWithContentsOfFile(const std::string& path);

bool fileExistsAtPath(const std::string& path);

// Removes the file at `path`. Returns whether it was removed.
bool removeItemAtPath(const std::string& path);

// The user's temporary directory, ending with "/": $TMPDIR when it is set
// and not empty, else /tmp.
std::string temporaryDirectory();

// The path with "." and ".." resolved and every symbolic link followed, or
// nothing when some part of it does not exist.
std::optional<std::string> canonicalPath(const std::string& path);

// Whether `path` lies below `folder`, both canonical (absolute, no "." or
// ".." and no symbolic links): "/a/b/c" lies in "/a/b", "/a/bc" and "/a/b"
// itself do not.
bool liesInsideFolder(const std::string& path, const std::string& folder);

// A file opened for reading. Closed when the handle is destroyed.
class FileHandle {
public:
    // Opens the regular file at `path` for reading; nothing when it cannot
    // be opened or is something else (a FIFO, a device or a folder is
    // refused without waiting for a writer or a device).
    static std::optional<FileHandle> fileHandleForReadingAtPath(const std::string& path);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    // Moves to the end of the file and returns its length, or -1 on failure.
    std::int64_t seekToEndOfFile();

    // Moves to `offset` from the start. Returns whether it could.
    bool seekToFileOffset(std::int64_t offset);

    // Reads up to `length` bytes into `buffer` from the current position and
    // returns the number read (fewer at the end of the file, -1 on failure).
    std::int64_t readDataOfLength(std::uint8_t* buffer, std::size_t length);

    // Everything from the current position to the end of the file.
    std::optional<std::vector<std::uint8_t>> readDataToEndOfFile();

private:
    friend std::optional<FileHandle> openFileConfinedToFolder(const std::string&, const std::string&);

    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

// The one rule for files that a movie may have: `path` may be served from
// `folder` when, with "." and ".." resolved and every symbolic link
// followed, it is a regular file that lies inside `folder` resolved the same
// way. So a link inside the folder to a file outside it is refused, and so
// are a FIFO, a device, a socket and a folder, which are never opened for
// reading and so can never block. Returns the file opened for reading, or
// nothing when the rule refuses it or it cannot be opened.
std::optional<FileHandle> openFileConfinedToFolder(const std::string& path, const std::string& folder);

} // namespace posix
