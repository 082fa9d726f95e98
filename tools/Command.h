#pragma once

// What the commands of brindlewick-tool share: their exit statuses, the key
// options, and the pieces of output and parsing more than one of them uses.
//
// Each command is a CLI11 subcommand. Its add...Command() function declares
// its options and arguments and a callback that runs it once the command
// line has been parsed; the callback puts the exit status into the
// Invocation. A command's operands live in an object its callback holds, so
// they last as long as the parser.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tool {

inline constexpr int kSuccess = 0;
inline constexpr int kRefused = 1; // what was asked for is not there, or is refused
inline constexpr int kBadUsage = 2;

struct KeyMaterial {
    std::uint8_t key[16];
    std::uint8_t iv[16];
};

// What one run of the tool works with and ends with.
struct Invocation {
    // The build's key material, replaced by --key and --iv where given.
    KeyMaterial material;
    int status = kSuccess;
};

// A command of `tool` whose --help prints `help`, the command's whole text.
CLI::App& addCommand(CLI::App& tool, const char* name, const char* help);

// The values of a command's operands, in the order declared, once the
// command line has been parsed.
using Operands = std::shared_ptr<const std::vector<std::string>>;

// Declares the operands `names` of `command`, each required, one word each.
Operands addOperands(CLI::App& command, std::initializer_list<const char*> names);

enum class KeyOptions {
    KeyOnly,
    KeyAndIV,
};

// --key HEX (and --iv HEX) on `command`: 32 hex digits each, written into
// `material`. The last one given counts.
void addKeyOptions(CLI::App& command, KeyMaterial& material, KeyOptions);

// Refuses an argument that is not a well-formed URL.
const CLI::Validator& wellFormedURL();

// `value` in 8 lower-case hex digits.
std::string hex32(std::uint32_t value);

// `bytes` to standard output as they are.
void writeOut(std::span<const std::uint8_t> bytes);

void addCrcCommand(CLI::App& tool, Invocation&);
void addNameCommand(CLI::App& tool, Invocation&);
void addListCommand(CLI::App& tool, Invocation&);
void addCatCommand(CLI::App& tool, Invocation&);
void addServeCommand(CLI::App& tool, Invocation&);
void addLipSyncCommand(CLI::App& tool, Invocation&);
void addPackCommand(CLI::App& tool, Invocation&);

} // namespace tool
