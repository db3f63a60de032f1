#pragma once
// Where a request path goes: an API method or a content URL, and their pieces.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zumoserver {

// The parts of a request path below "/svc/": which kind of request it is and its pieces.
struct Route {
    enum Kind { Unknown, ApiCall, ContentUrl } kind = Unknown;
    std::string directServiceId;
    std::string method;
    std::vector<std::string> contentSegments;
};

// Decodes each path segment; nullopt when one is badly escaped.
std::optional<Route> parseSvcPath(std::string_view path);

} // namespace zumoserver
