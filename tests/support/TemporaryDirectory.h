#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh folder of the test's own under the system's temporary folder
// ($TMPDIR, else /tmp), removed with everything in it at the end. Throws
// std::runtime_error when no folder can be made.
class TemporaryDirectory {
public:
    // `prefix` starts the folder's name, so that one left behind by a
    // crashed test says which test made it.
    explicit TemporaryDirectory(std::string_view prefix = "brindlewick-test");
    ~TemporaryDirectory();

    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // The path of `name` inside the folder, as text.
    std::string file(std::string_view name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
