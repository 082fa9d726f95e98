#pragma once

#include <optional>
#include <string>

namespace platform {

// The application bundle: Brindlewick.app, with the executable in
// Contents/MacOS and the resources in Contents/Resources.
class Bundle {
public:
    virtual ~Bundle() = default;

    // The absolute path of the bundle's top folder, without a trailing slash.
    virtual std::string bundlePath() const = 0;

    // The absolute path of resource `name`.`type` in Contents/Resources, or
    // nothing when no such regular file exists there.
    virtual std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const = 0;

    // The same, in the sub-folder `directory` of Contents/Resources.
    virtual std::optional<std::string> pathForResourceOfTypeInDirectory(const std::string& name, const std::string& type, const std::string& directory) const = 0;
};

} // namespace platform
