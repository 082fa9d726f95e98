/*
 * Provides what the tool's commands share: setting up a subcommand with its help, operands and key
 * options, and writing hex and raw bytes. The add functions run before parsing and hand CLI11
 * places to store values; parsing fills these, and the command's callback then reads them. Key
 * bytes are written straight into the caller's KeyMaterial, which must therefore outlive the
 * parse.
 */
#include "Command.h"

#include "base/URL.h"

#include <cstdio>

namespace tool {

namespace {

// Two digits make a byte: "2b" gives 2 * 16 + 11 = 43. Bytes are stored as they are read, so after
// a false result the array may be partly overwritten.
bool parseHexKey(const std::string& text, std::uint8_t (&bytes)[16])
{
    if (text.size() != 32)
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            char c = text[2 * i + j];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                return false;
            value = value * 16 + digit;
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

void addKeyOption(CLI::App& command, const std::string& name, std::uint8_t (&bytes)[16])
{
    command.add_option_function<std::string>(
               name, [name, &bytes](const std::string& text) {
                   // Throwing ends the parse, so no command runs with a half-written key.
                   if (!parseHexKey(text, bytes))
                       throw CLI::ValidationError(name, "needs 32 hex digits");
               })
        ->type_name("HEX")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

} // namespace

CLI::App& addCommand(CLI::App& tool, const char* name, const char* help)
{
    CLI::App* command = tool.add_subcommand(name);
    // The help texts are written out whole: they carry examples, formats and
    // the two forms of lipsync, which a listing of the options cannot.
    command->formatter_fn([help](const CLI::App*, std::string, CLI::AppFormatMode) { return std::string(help); });
    return *command;
}

Operands addOperands(CLI::App& command, std::initializer_list<const char*> names)
{
    // Sized once and never grown, because CLI11 keeps references to the elements and a
    // reallocation would leave them dangling.
    auto values = std::make_shared<std::vector<std::string>>(names.size());
    std::size_t index = 0;
    for (const char* name : names)
        command.add_option(name, (*values)[index++])->required();
    return values;
}

void addKeyOptions(CLI::App& command, KeyMaterial& material, KeyOptions options)
{
    addKeyOption(command, "--key", material.key);
    if (options == KeyOptions::KeyAndIV)
        addKeyOption(command, "--iv", material.iv);
}

const CLI::Validator& wellFormedURL()
{
    static const CLI::Validator validator(
        [](std::string& text) { return base::URL::URLWithString(text) ? std::string() : "not a well-formed URL: " + text; }, "URL");
    return validator;
}

std::string hex32(std::uint32_t value)
{
    // Eight digits and the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

void writeOut(std::span<const std::uint8_t> bytes)
{
    // An empty span may have a null data pointer, which is not passed to fwrite.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace tool
