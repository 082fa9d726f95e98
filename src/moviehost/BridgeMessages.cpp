/*
 * Turns the JSON bodies that the page posts into message structs, and replies and page calls into
 * text. Every decoder goes through parseMessage, which parses the body and then undoes the page's
 * tagging in one pass over the whole tree, so the decoders see only plain values and check their
 * kinds. The encoders build a JSONValue tree whose texts pass through jsonText, and writeJSON
 * turns it into ASCII. No state is kept between calls.
 */
#include "moviehost/BridgeMessages.h"

#include "moviehost/JSON.h"
#include "moviehost/SchemeURLs.h"

#include <cmath>
#include <map>
#include <utility>

namespace moviehost {

namespace {

constexpr std::string_view kNumberTag = "$number";

// The number that a tag {"$number": "NaN"} (or "Infinity", "-Infinity")
// stands for; nothing for any other value.
std::optional<double> taggedNumber(const base::Value& value)
{
    // The size check also makes begin() valid below. An object with a second member beside the tag
    // is an ordinary object.
    if (value.kind() != base::Value::Kind::Object || value.members().size() != 1)
        return std::nullopt;
    const auto& [key, tag] = *value.members().begin();
    if (key != kNumberTag || tag.kind() != base::Value::Kind::Text)
        return std::nullopt;
    if (tag.textValue() == "NaN")
        return std::nan("");
    if (tag.textValue() == "Infinity")
        return HUGE_VAL;
    if (tag.textValue() == "-Infinity")
        return -HUGE_VAL;
    // An unknown tag text, as in {"$number": "5"}, makes no number: the object stays an object and
    // keeps its key.
    return std::nullopt;
}

// The value as the movie gave it: tagged numbers are numbers again, and
// keys lose the "$" that the page put before their own "$".
base::Value untagged(const base::Value& value)
{
    // The recursion goes no deeper than the nesting that parseJSON accepts (kMaximumNesting).
    switch (value.kind()) {
    case base::Value::Kind::List: {
        base::ValueList items;
        items.reserve(value.items().size());
        for (const base::Value& item : value.items())
            items.push_back(untagged(item));
        return base::Value::list(std::move(items));
    }
    case base::Value::Kind::Object: {
        // The tag test must see the keys as they arrived. A movie's own {"$number": "NaN"} arrives
        // as {"$$number": "NaN"}, fails the test and gets its key back below; with the keys
        // stripped first it would turn into a number.
        if (std::optional<double> number = taggedNumber(value))
            return base::Value::number(*number);
        std::map<std::string, base::Value> members;
        // One "$" goes, and only from keys that start with two: "$$a" becomes "$a" and "$$$a"
        // becomes "$$a". Should two keys become equal, the one visited later wins.
        for (const auto& [key, member] : value.members())
            members.insert_or_assign(key.starts_with("$$") ? key.substr(1) : key, untagged(member));
        return base::Value::object(std::move(members));
    }
    default:
        return value;
    }
}

std::optional<base::Value> parseMessage(std::string_view body)
{
    std::optional<base::Value> message = parseJSON(body);
    if (!message)
        return std::nullopt;
    // Must happen exactly once per message: a second pass would take another "$" away and read a
    // movie's own object as a tag.
    return untagged(*message);
}

// A message and the text of its member that names what it asks for.
struct NamedMessage {
    base::Value message;
    std::string name;
};

std::optional<NamedMessage> parseNamedMessage(std::string_view body, const std::string& key)
{
    std::optional<base::Value> message = parseMessage(body);
    const base::Value* name = message ? member(*message, key) : nullptr;
    if (!name || name->kind() != base::Value::Kind::Text)
        return std::nullopt;
    // `name` points into the message, so its text is copied before the message is moved.
    std::string text = name->textValue();
    return NamedMessage { std::move(*message), std::move(text) };
}

JSONValue encodeAssignments(const std::vector<Assignment>& assignments)
{
    // Starts as an array so that no assignments are written as [] and not as null. Pairs keep the
    // order of the assignments and let one name occur twice, which an object's keys would not.
    JSONValue list = JSONValue::array();
    for (const Assignment& assignment : assignments) {
        JSONValue pair = JSONValue::array();
        pair.push_back(jsonText(assignment.name));
        pair.push_back(jsonText(assignment.value));
        list.push_back(std::move(pair));
    }
    return list;
}

JSONValue encodeMovieOptions(const MovieOptions& movie)
{
    JSONValue options = JSONValue::object();
    options["url"] = jsonText(movie.url);
    options["base"] = jsonText(movie.baseURL);
    options["backgroundColor"] = jsonText(movie.backgroundColor);
    options["security"] = movie.security;
    options["sendRightClick"] = movie.sendRightClick;
    options["renderer"] = jsonText(movie.renderer);
    options["fileRewrite"] = jsonText(kFilePrefix);
    return options;
}

} // namespace

std::optional<FunctionCallMessage> decodeFunctionCall(std::string_view body)
{
    std::optional<NamedMessage> message = parseNamedMessage(body, "name");
    if (!message)
        return std::nullopt;
    FunctionCallMessage call { std::move(message->name), {} };
    // Missing or null "args" means a call without arguments; a text, number or object there
    // refuses the whole message.
    if (const base::Value* arguments = member(message->message, "args")) {
        if (arguments->kind() == base::Value::Kind::List)
            call.arguments = arguments->items();
        else if (arguments->kind() != base::Value::Kind::Null)
            return std::nullopt;
    }
    return call;
}

std::optional<FSCommandMessage> decodeFSCommand(std::string_view body)
{
    std::optional<NamedMessage> message = parseNamedMessage(body, "command");
    if (!message)
        return std::nullopt;
    FSCommandMessage command { std::move(message->name), {} };
    const base::Value* arguments = member(message->message, "args");
    // Missing or null "args" becomes one empty text, so the command still has an argument. A list
    // is taken over as it is, whatever its length; any other value becomes one text, its
    // description.
    if (!arguments || arguments->kind() == base::Value::Kind::Null)
        command.arguments.push_back(base::Value::text(""));
    else if (arguments->kind() == base::Value::Kind::List)
        command.arguments = arguments->items();
    else
        command.arguments.push_back(base::Value::text(arguments->description()));
    return command;
}

std::optional<std::vector<std::string>> decodeLogLines(std::string_view body)
{
    std::optional<base::Value> message = parseMessage(body);
    const base::Value* lines = message ? member(*message, "lines") : nullptr;
    if (!lines || lines->kind() != base::Value::Kind::List)
        return std::nullopt;
    // An empty list gives an empty result, not a refusal. A text that holds line breaks stays one
    // entry here.
    std::vector<std::string> result;
    for (const base::Value& line : lines->items())
        result.push_back(line.description());
    return result;
}

std::vector<std::string> linesOfText(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find_first_of("\r\n", start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        // Steps over "\r\n" as one break: in "a\r\nb" the break is at 1 and the next line starts
        // at 3. After a final break `start` equals the size, which substr still accepts, and gives
        // the last, empty line.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

std::string encodeFunctionReply(const std::string& result, const std::vector<Assignment>& assignments)
{
    JSONValue reply = JSONValue::object();
    reply["result"] = jsonText(result);
    reply["assignments"] = encodeAssignments(assignments);
    return writeJSON(reply);
}

std::string encodeCommandReply(const std::vector<Assignment>& assignments)
{
    JSONValue reply = JSONValue::object();
    reply["assignments"] = encodeAssignments(assignments);
    return writeJSON(reply);
}

std::string encodeReadyReply(const std::optional<MovieOptions>& movie, const std::vector<Assignment>& assignments)
{
    JSONValue reply = JSONValue::object();
    // The "movie" key is always present, null while no movie is known.
    reply["movie"] = movie ? encodeMovieOptions(*movie) : JSONValue(nullptr);
    reply["assignments"] = encodeAssignments(assignments);
    return writeJSON(reply);
}

std::string loadMovieScript(const MovieOptions& movie)
{
    // The JSON stands directly as a JavaScript argument. Quotes, backslashes and line breaks in a
    // URL come out escaped, so they cannot end the literal early.
    return "brindlewickHost.loadMovie(" + writeJSON(encodeMovieOptions(movie)) + ");";
}

std::string setVariableScript(const Assignment& assignment)
{
    return "brindlewickHost.setVariable(" + jsonString(assignment.name) + "," + jsonString(assignment.value) + ");";
}

} // namespace moviehost
