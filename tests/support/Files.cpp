/*
 * Reads and writes whole files in binary mode and sets file times back; the byte versions go
 * through the text versions, so both treat folders and errors alike.
 */
#include "support/Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace testsupport {

std::string readTextFile(const std::filesystem::path& path)
{
    // A folder opens, but reading it throws.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return {};
    // A file that does not open gives end of file at once, so the result is empty, as for a
    // folder.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::string text = readTextFile(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

void writeTextFile(const std::filesystem::path& path, std::string_view text)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so a late write error shows in the check below; the
    // destructor would drop it silently.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    writeTextFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool makeOlder(const std::filesystem::path& path, int seconds)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    // Access and modification time get the same value.
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace testsupport
