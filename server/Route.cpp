/*
 * Turns a request path into a Route by splitting it on '/' after its first character and
 * percent-decoding each segment. Only a bad escape gives nullopt. Any other shape yields a Route
 * of kind Unknown.
 */
#include "server/Route.h"

#include "server/HttpText.h"

#include <algorithm>

namespace zumoserver {

std::optional<Route> parseSvcPath(std::string_view path) {
    std::vector<std::string> parts;
    // A trailing slash yields an empty last segment: "/svc/api/" gives svc, api and "", which is
    // refused as a method below.
    for (size_t start = 1; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        auto part = percentDecode(path.substr(start, slash - start), false);
        if (!part)
            return std::nullopt;
        parts.push_back(std::move(*part));
        start = slash + 1;
    }
    Route route;
    size_t i = 0;
    if (parts.size() < 2 || parts[i++] != "svc")
        return route;
    // xpl needs an id and at least one segment after it.
    if (parts[i] == "xpl") {
        if (parts.size() < 4 || parts[i + 1].empty())
            return route;
        route.directServiceId = parts[i + 1];
        i += 2;
    }
    if (parts[i] == "api" && parts.size() == i + 2 && !parts[i + 1].empty()) {
        route.kind = Route::ApiCall;
        route.method = parts[i + 1];
    } else if (parts[i] == "files" && parts.size() == i + 5) {
        route.kind = Route::ContentUrl;
        route.contentSegments.assign(parts.begin() + static_cast<long>(i) + 1, parts.end());
    }
    return route;
}

} // namespace zumoserver
