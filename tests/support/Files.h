#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The whole content of a file; empty when it cannot be read.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
std::string readTextFile(const std::filesystem::path& path);

// Writes a file anew, making the folders above it first. Throws
// std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeTextFile(const std::filesystem::path& path, std::string_view text);

// Sets the access and modification times of `path` (a link itself, not
// what it points to) `seconds` into the past, so that it looks left alone
// that long. Returns whether it could.
bool makeOlder(const std::filesystem::path& path, int seconds);

} // namespace testsupport
