/*
 * Parses and checks the text parts of HTTP requests: percent escapes and query strings, single
 * byte ranges for reads and writes, Host headers and UTF-8 item names, and masks secrets in a
 * request target before it is logged. percentDecode feeds parseQuery, and hexValue serves
 * decoding, the bracketed host check and the masking scan. parseNonNegative screens every range
 * number before parseInt64 converts it. The functions keep no shared state and report bad input by
 * returning nullopt, None or false.
 */
#include "server/HttpText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>
#include <vector>

namespace zumoserver {

namespace {

// Gives 0 to 15 for a hex digit in either case and -1 for anything else, so callers only test for
// a negative result.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Allows digits only, so signs and spaces are refused even though parseInt64 takes a leading
// minus. At most 18 digits keeps every accepted value below 10^18, well under the int64 limit, so
// the conversion cannot overflow.
std::optional<int64_t> parseNonNegative(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return parseInt64(text);
}

} // namespace

std::optional<int64_t> parseInt64(std::string_view text) {
    int64_t value = 0;
    if (text.empty())
        return std::nullopt;
    // from_chars must consume the whole text: "12x" stops at 'x' and is refused, and a value past
    // int64 comes back as result_out_of_range.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Example with plusIsSpace: "a%41+b" becomes "aA b". Decoded bytes may be any value, NUL included,
// and no UTF-8 check is made here.
std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    // (A scan of its own: find_first_of looks each character up in the set by a call.)
    auto special = [plusIsSpace](char c) { return c == '%' || (plusIsSpace && c == '+'); };
    for (size_t i = 0; i < text.size();) {
        // Plain runs are copied whole: most text has nothing to decode.
        size_t next = i;
        while (next < text.size() && !special(text[next]))
            ++next;
        out.append(text.substr(i, next - i));
        if (next == text.size())
            break;
        i = next;
        if (text[i] == '+') {
            out.push_back(' ');
            ++i;
            continue;
        }
        // With i on the '%', both digits must lie before the end, so a trailing "%" or "%4" is
        // refused rather than read past the text.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 3;
    }
    return out;
}

// Example: "a=1&a=2&&b" gives a="1" and b="". Empty pairs are skipped, a pair without '=' gets an
// empty value, and emplace keeps the first value of a repeated name. A value may itself hold '=',
// since only the first one splits the pair.
std::optional<std::map<std::string, std::string>> parseQuery(std::string_view query) {
    std::map<std::string, std::string> params;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        const auto eq = pair.find('=');
        auto name = percentDecode(pair.substr(0, eq), true);
        auto value = percentDecode(
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
        if (!name || !value)
            return std::nullopt;
        params.emplace(std::move(*name), std::move(*value));
    }
    return params;
}

// Example for a 100-byte body: "bytes=-30" gives 70..99, "bytes=50-" and "bytes=50-200" give
// 50..99, "bytes=100-" and "bytes=-0" are unsatisfiable, and "bytes=60-40" is no range. The unit
// prefix is matched case-sensitively.
RangeResult parseGetRange(std::string_view header, int64_t size, ByteRange& out) {
    header = trim(header);
    if (header.substr(0, 6) != "bytes=")
        return RangeResult::None;
    const std::string_view ranges = trim(header.substr(6));
    if (ranges.find(',') != std::string_view::npos)
        return RangeResult::None;
    const auto dash = ranges.find('-');
    if (dash == std::string_view::npos)
        return RangeResult::None;
    const std::string_view firstText = trim(ranges.substr(0, dash));
    const std::string_view lastText = trim(ranges.substr(dash + 1));
    if (firstText.empty()) {
        // Suffix form: the last N bytes.
        const auto suffix = parseNonNegative(lastText);
        if (!suffix)
            return RangeResult::None;
        if (*suffix == 0 || size == 0)
            return RangeResult::Unsatisfiable;
        // A suffix longer than the body clamps to the whole body, so "bytes=-500" on 100 bytes
        // gives 0..99.
        out.first = size > *suffix ? size - *suffix : 0;
        out.last = size - 1;
        return RangeResult::Satisfiable;
    }
    const auto first = parseNonNegative(firstText);
    if (!first)
        return RangeResult::None;
    std::optional<int64_t> last;
    if (!lastText.empty()) {
        last = parseNonNegative(lastText);
        if (!last || *last < *first)
            return RangeResult::None;
    }
    // A start at or past the end cannot be served. For an empty body even "bytes=0-" is
    // unsatisfiable.
    if (*first >= size)
        return RangeResult::Unsatisfiable;
    out.first = *first;
    out.last = last && *last < size ? *last : size - 1;
    return RangeResult::Satisfiable;
}

// No size is known here, so the only checks are syntax and end >= start. A comma anywhere lands in
// the start text or in a non-empty end text and fails the digits-only check, so several ranges are
// refused.
std::optional<PutRange> parsePutRange(std::string_view header) {
    header = trim(header);
    if (header.substr(0, 6) != "bytes=")
        return std::nullopt;
    const std::string_view ranges = trim(header.substr(6));
    const auto dash = ranges.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto start = parseNonNegative(trim(ranges.substr(0, dash)));
    if (!start)
        return std::nullopt;
    PutRange range;
    range.start = *start;
    const std::string_view lastText = trim(ranges.substr(dash + 1));
    if (!lastText.empty()) {
        const auto last = parseNonNegative(lastText);
        if (!last || *last < *start)
            return std::nullopt;
        range.last = *last;
    }
    return range;
}

bool isSafeHostHeader(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    std::string_view name = host;
    std::string_view port;
    // A bracketed name may hold only hex digits, ':' and '.', followed by nothing or ":port". For
    // example, "[::1]:8080" passes and "[::1]x" does not.
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        for (char c : host.substr(1, close - 1))
            if (!(hexValue(c) >= 0 || c == ':' || c == '.'))
                return false;
        name = host.substr(0, close + 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
            if (port.empty())
                return false;
        }
    } else {
        // The split is at the last colon, so "a:b:80" leaves the name "a:b", which then fails the
        // character check.
        const auto colon = host.rfind(':');
        if (colon != std::string_view::npos) {
            name = host.substr(0, colon);
            port = host.substr(colon + 1);
            if (port.empty())
                return false;
        }
        if (name.empty())
            return false;
        for (char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-'))
                return false;
    }
    // A port is limited to five digits, with no check of its numeric value.
    if (port.size() > 5)
        return false;
    for (char c : port)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The lead byte sets how many continuation bytes follow. Example: C3 A9 decodes to 0x03<<6 | 0x29
// = 0xE9, which is at least 0x80 and so accepted, while C0 80 decodes to 0 and is refused as
// overlong. Stray continuation bytes and F8..FF reach the final else.
bool isValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i+extra, which must still be inside the text.
        if (i + static_cast<size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
            (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Lengths are counted in bytes, not characters. The slash, bytes below 0x20 and DEL are refused
// before the UTF-8 check.
bool isValidItemName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F)
            return false;
    }
    return isValidUtf8(name);
}

namespace {

// Compared as the service reads them, after decoding: "%66iles" routes like "files", and
// "pass%77ord" is the password. What does not decode counts as secret too.
bool decodesTo(std::string_view raw, bool plusIsSpace,
               std::initializer_list<std::string_view> names, bool brokenMatches) {
    // Decoded as it is compared, without a copy: most segments are long ids that match
    // nothing. First whether it decodes at all, and to how many characters.
    size_t length = 0;
    // The first pass counts decoded characters, and '+' counts as one either way. Any '%' not
    // followed by two hex digits ends the scan with brokenMatches.
    for (size_t i = 0; i < raw.size(); ++length) {
        if (raw[i] != '%') {
            ++i;
            continue;
        }
        if (i + 2 >= raw.size() || hexValue(raw[i + 1]) < 0 || hexValue(raw[i + 2]) < 0)
            return brokenMatches;
        i += 3;
    }
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    for (std::string_view name : names) {
        if (name.size() != length)
            continue;
        size_t i = 0;
        bool same = true;
        // Only well-formed escapes reach this pass, so raw[i] and raw[i+1] exist. The comparison
        // ignores case, so "FILES" matches "files".
        for (size_t k = 0; k < length && same; ++k) {
            char c = raw[i++];
            if (c == '%') {
                c = static_cast<char>(hexValue(raw[i]) * 16 + hexValue(raw[i + 1]));
                i += 2;
            } else if (c == '+' && plusIsSpace) {
                c = ' ';
            }
            same = lower(c) == lower(name[k]);
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace

std::string maskTargetForLog(std::string_view target) {
    const auto question = target.find('?');
    std::string_view path = target.substr(0, question);
    // Content URLs: .../files/<token>/<device>/<service>/<id>
    std::string out;
    bool secretNext = false;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, slash - start);
        out += secretNext ? std::string_view("***") : segment;
        secretNext = decodesTo(segment, false, {"files"}, true);
        if (slash < path.size())
            out += '/';
        start = slash + 1;
    }
    if (question == std::string_view::npos)
        return out;
    out += '?';
    std::string_view query = target.substr(question + 1);
    bool firstPair = true;
    while (true) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        if (!firstPair)
            out += '&';
        firstPair = false;
        // A pair without '=' is copied whole even when its name is secret. Empty pairs are kept,
        // so the '&' separators survive unchanged.
        if (eq != std::string_view::npos && decodesTo(name, true, {"password", "valtoken"}, true))
            out += std::string(name) + "=***";
        else
            out += std::string(pair);
        if (amp == std::string_view::npos)
            break;
        query = query.substr(amp + 1);
    }
    return out;
}

} // namespace zumoserver
