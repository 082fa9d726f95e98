#pragma once

// The Content-Security-Policy that the view sends with the host page.
//
// The page runs only the scripts of our own two folders, the host's and the
// player's: no inline script (so no javascript: address either, which the
// page counts as inline script), no eval() and no new Function(). The
// player's WebAssembly needs 'wasm-unsafe-eval', which allows compiling
// WebAssembly and nothing else. Fetches stay on the scheme (the host movie,
// the player's files, what movies ask for, the bridge), except the http and
// https addresses that movies may load themselves: a request holding "http"
// is one the view loads on its own, without the shell. Styles may be inline,
// as the player builds its own. 'report-sample' puts the start of a refused
// script into the page's securitypolicyviolation event, which the page logs.

#include <string_view>

namespace moviehost {

inline constexpr std::string_view kHostPagePolicy =
    "default-src 'none'; "
    "script-src brindlewick://app/host/ brindlewick://app/player/ 'wasm-unsafe-eval' 'report-sample'; "
    "connect-src brindlewick://app/host/ brindlewick://app/player/ brindlewick://app/file/ brindlewick://app/bridge/ http: https:; "
    "style-src brindlewick://app/host/ 'unsafe-inline'; "
    "img-src brindlewick://app/ data: blob:; "
    "media-src brindlewick://app/ data: blob:; "
    "font-src brindlewick://app/ data:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

} // namespace moviehost
