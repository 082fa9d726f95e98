#pragma once

// The messages between the host page (resources/moviehost/bridge.js) and the
// view. The page posts each one synchronously to brindlewick://app/bridge/<op>
// with a JSON body, so that a movie's call has its answer before the movie
// goes on:
//   ready      the player exists; the answer holds the movie to play and the
//              assignments made before the page was ready
//   call       ExternalInterface.call(name, ...args): {"name", "args"}
//   fscommand  fscommand(command, args): {"command", "args"}
//   trace      trace() output: {"lines"}
//   log        the page's own problems: {"lines"}
// The answers of call and fscommand carry the variables that the shell set
// while it handled them, as [name, value] pairs. The other way, the view
// runs the page's brindlewickHost.loadMovie and brindlewickHost.setVariable.
//
// Numbers that JSON cannot write travel tagged: NaN, Infinity and -Infinity
// as {"$number": "NaN"} and so on. So that a movie's own object cannot pass
// for a tag, the page writes every key that starts with "$" with one "$"
// more; decoding takes it away again.

#include "base/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moviehost {

// The largest body of a bridge message that the view reads; a larger one is
// refused whole.
inline constexpr std::size_t kMaximumMessageBytes = 4 * 1024 * 1024;

// An ExternalInterface.call: {"name": text, "args": [values]}.
struct FunctionCallMessage {
    std::string name;
    base::ValueList arguments;
};

// An FS command: {"command": text, "args": text}. Its arguments arrive as
// one text, the list's only element.
struct FSCommandMessage {
    std::string command;
    base::ValueList arguments;
};

// Nothing when the body is malformed or lacks the name (the command).
std::optional<FunctionCallMessage> decodeFunctionCall(std::string_view body);
std::optional<FSCommandMessage> decodeFSCommand(std::string_view body);

// The texts of {"lines": [text, ...]}: what a page sends to the log. Items
// that are not texts are given as their descriptions.
std::optional<std::vector<std::string>> decodeLogLines(std::string_view body);

// The lines of a text as the log takes them, as the Flash Player prints a
// trace: split at "\n", "\r" and "\r\n", every line kept, empty ones
// included ("Test\n" is "Test" and an empty line). An empty text is one
// empty line.
std::vector<std::string> linesOfText(std::string_view text);

// A variable assignment that the page applies through the host actions
// (resources/moviehost/hostactions.py).
struct Assignment {
    std::string name;
    std::string value;
};

// The reply to a function call: the answer for the movie and the variables
// set while the call was handled, for the page to apply before it returns.
std::string encodeFunctionReply(const std::string& result, const std::vector<Assignment>& assignments);

// The reply to an FS command: only the variables set while it was handled.
std::string encodeCommandReply(const std::vector<Assignment>& assignments);

// What the page needs to play the main movie. The URLs are file URLs, as
// the movie sees them (its _url); the player fetches them through the
// scheme (its URL rewrite rule maps file URLs to it).
struct MovieOptions {
    std::string url; // the movie's file URL
    std::string baseURL; // the folder its relative requests resolve in, ending in "/"
    std::string backgroundColor; // "#rrggbb"
    // Without security the movie may script the page and load from anywhere.
    bool security = true;
    // Right clicks go to the movie, not to the player's own menu.
    bool sendRightClick = false;
    // The player's renderer (moviehost/Rendering.h).
    std::string renderer = "webgl";
};

// The reply to the page's ready message: the movie to play, if one is
// known yet, and the assignments made before the page was ready.
std::string encodeReadyReply(const std::optional<MovieOptions>& movie, const std::vector<Assignment>& assignments);

// The scripts that the view runs in a ready page.
std::string loadMovieScript(const MovieOptions& movie);
std::string setVariableScript(const Assignment& assignment);

} // namespace moviehost
