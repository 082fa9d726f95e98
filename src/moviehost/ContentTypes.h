#pragma once

// The content types that the view gives the files it serves.

#include <string>
#include <string_view>

namespace moviehost {

// The content type of a file by the extension of the URL's path (a query
// or fragment is ignored); "application/octet-stream" for anything unknown.
std::string contentTypeForPath(std::string_view path);

} // namespace moviehost
