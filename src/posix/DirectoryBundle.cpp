/*
 * Finds resources in a bundle folder by building a path from the caller's names and returning it
 * only if a regular file is there. The names are checked before they are joined to the path, and
 * nothing is cached, so each lookup sees the disk as it is then.
 */
#include "posix/DirectoryBundle.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

namespace {

// Empty text passes: an empty type means a name without extension.
bool isPlainComponent(const std::string& text)
{
    return text != "." && text != ".." && text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

DirectoryBundle::DirectoryBundle(std::string path)
    : m_path(std::move(path))
{
    // A lone "/" is kept.
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
}

std::optional<DirectoryBundle> DirectoryBundle::bundleOfExecutable()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(length));
    // <bundle>/Contents/MacOS/<executable>: three components up.
    for (int i = 0; i < 3; ++i) {
        std::size_t slash = path.find_last_of('/');
        // "/opt/A.app/Contents/MacOS/a" gives "/opt/A.app"; "/Contents/MacOS/a" gives nothing, as
        // its third cut would leave an empty path.
        if (slash == std::string::npos || slash == 0)
            return std::nullopt;
        path.resize(slash);
    }
    return DirectoryBundle(path);
}

std::optional<std::string> DirectoryBundle::pathForResource(const std::string& name, const std::string& type) const
{
    if (!isPlainComponent(name) || !isPlainComponent(type))
        return std::nullopt;
    std::string path = m_path + "/Contents/Resources/" + name + (type.empty() ? "" : "." + type);
    if (!isRegularFile(path))
        return std::nullopt;
    return path;
}

std::optional<std::string> DirectoryBundle::pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type, const std::string& directory) const
{
    // An empty directory passes too and searches Resources itself, since the doubled slash counts
    // as one.
    if (!isPlainComponent(name) || !isPlainComponent(type) || !isPlainComponent(directory))
        return std::nullopt;
    std::string path = m_path + "/Contents/Resources/" + directory + "/" + name + (type.empty() ? "" : "." + type);
    if (!isRegularFile(path))
        return std::nullopt;
    return path;
}

} // namespace posix
