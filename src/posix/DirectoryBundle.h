#pragma once

#include "platform/Bundle.h"

namespace posix {

// A bundle that is a folder on disk: <path>/Contents/Resources holds the
// resources.
class DirectoryBundle final : public platform::Bundle {
public:
    explicit DirectoryBundle(std::string path);

    // The bundle that holds the running executable, which lies in
    // <bundle>/Contents/MacOS/.
    static std::optional<DirectoryBundle> bundleOfExecutable();

    std::string bundlePath() const override { return m_path; }

    // Names come from movies: a name or type holding "/" or a NUL, or one
    // that is "." or "..", never reaches outside the folder asked for and
    // finds nothing.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const override;
    std::optional<std::string> pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type, const std::string& directory) const override;

private:
    std::string m_path;
};

} // namespace posix
