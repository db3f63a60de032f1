#pragma once
// Text-level HTTP helpers: query strings, byte ranges, host headers, item names, log masking.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zumoserver {

// Decodes %XX escapes (and '+' as space when asked); nullopt for a broken escape.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace);

// Parses "a=1&b=2" into names and values; the first occurrence of a name counts.
// nullopt when any part is badly escaped.
std::optional<std::map<std::string, std::string>> parseQuery(std::string_view query);

struct ByteRange {
    int64_t first = 0;
    int64_t last = 0; // inclusive
    int64_t length() const { return last - first + 1; }
};

enum class RangeResult { None, Satisfiable, Unsatisfiable };

// A single "bytes=" range of a GET against a body of `size` bytes. Anything that is not one
// well-formed byte range (several ranges, other units, bad syntax) counts as no range.
RangeResult parseGetRange(std::string_view header, int64_t size, ByteRange& out);

// Where a PUT body goes: "bytes=START-END" or "bytes=START-" (end open).
struct PutRange {
    int64_t start = 0;
    std::optional<int64_t> last; // inclusive
};
// nullopt for a malformed header (the caller answers 400).
std::optional<PutRange> parsePutRange(std::string_view header);

// Host header usable inside URLs we hand out: host name, IPv4 or [IPv6], optional port.
bool isSafeHostHeader(std::string_view host);

bool isValidUtf8(std::string_view text);

// An item name is one path component: valid UTF-8, not empty, not "." or "..", no "/",
// no control characters, at most 255 bytes.
bool isValidItemName(std::string_view name);

// Decimal integer that fits int64; nullopt otherwise.
std::optional<int64_t> parseInt64(std::string_view text);

// The request target with secret values replaced by "***": the query values of "password"
// and "valtoken", and the token segment of a content URL, whichever way their names are escaped
// (a name that is badly escaped counts as secret).
std::string maskTargetForLog(std::string_view target);

} // namespace zumoserver
