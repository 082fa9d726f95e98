// Feeds arbitrary bodies to what reads the page's bridge messages on the
// view's side: the JSON reader (nlohmann-json's parser under our own nesting
// limit and surrogate rule), the decoders of calls, FS commands and log
// lines, and the splitting of log texts into lines. Whatever the input, what
// comes out is well-formed: texts are valid UTF-8, nesting stays within the
// limit, log lines hold no line breaks, what the view writes is ASCII, and a
// text written as JSON reads back as itself.

#include "moviehost/BridgeMessages.h"
#include "moviehost/JSON.h"
#include "moviehost/UTF8.h"

#include <cstdint>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool isValidUTF8(std::string_view text)
{
    while (!text.empty()) {
        std::size_t length = moviehost::utf8SequenceLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

void checkValue(const base::Value& value, int depth)
{
    check(depth <= moviehost::kMaximumNesting);
    switch (value.kind()) {
    case base::Value::Kind::Text:
        check(isValidUTF8(value.textValue()));
        break;
    case base::Value::Kind::List:
        for (const base::Value& item : value.items())
            checkValue(item, depth + 1);
        break;
    case base::Value::Kind::Object:
        for (const auto& [key, member] : value.members()) {
            check(isValidUTF8(key));
            checkValue(member, depth + 1);
        }
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<base::Value> value = moviehost::parseJSON(text))
        checkValue(*value, 0);
    if (std::optional<moviehost::FunctionCallMessage> call = moviehost::decodeFunctionCall(text)) {
        check(isValidUTF8(call->name));
        for (const base::Value& argument : call->arguments)
            checkValue(argument, 1);
    }
    if (std::optional<moviehost::FSCommandMessage> command = moviehost::decodeFSCommand(text)) {
        check(isValidUTF8(command->command));
        for (const base::Value& argument : command->arguments)
            checkValue(argument, 1);
    }
    if (std::optional<std::vector<std::string>> lines = moviehost::decodeLogLines(text)) {
        for (const std::string& line : *lines) {
            for (const std::string& part : moviehost::linesOfText(line))
                check(part.find_first_of("\r\n") == std::string::npos);
        }
    }
    // What the view writes is ASCII, and the reader takes it back: valid
    // UTF-8 as it is, any other bytes as valid UTF-8 of their own.
    std::string written = moviehost::jsonString(text);
    for (char c : written)
        check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    std::optional<base::Value> back = moviehost::parseJSON(written);
    check(back && back->kind() == base::Value::Kind::Text && isValidUTF8(back->textValue()));
    if (isValidUTF8(text))
        check(back->textValue() == text);
    return 0;
}
