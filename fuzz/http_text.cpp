// The local service's request text: query strings and byte ranges from any client. The first
// line of the input is the size of the body a GET range is taken against (decimal; the length
// of the rest when it is missing or negative), the rest is the text under test.
#include "fuzz/FuzzTargets.h"

#include "server/HttpText.h"

#include <string>
#include <string_view>

using namespace zumoserver;

namespace {

// Every byte, unreserved ones included, becomes %XY with capital hex digits, e.g. "a+" becomes
// "%61%2B", so no literal plus is left for plusIsSpace to change.
std::string PercentEncodeAll(std::string_view AText) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : AText) {
        const auto u = static_cast<unsigned char>(c);
        out += '%';
        out += hex[u >> 4];
        out += hex[u & 15];
    }
    return out;
}

} // namespace

int FuzzHttpText(const uint8_t* AData, size_t ASize) {
    const std::string_view input(reinterpret_cast<const char*>(AData), ASize);
    // Split at the first newline: the input 100, newline, bytes=0-9 tests the text bytes=0-9
    // against a body of 100 bytes.
    const auto newline = input.find('\n');
    const std::string_view text =
        newline == std::string_view::npos ? input : input.substr(newline + 1);
    int64_t size = int64_t(text.size());
    if (newline != std::string_view::npos) {
        // A first line that parseInt64 rejects, or a negative value, leaves the size at the text's
        // length.
        const auto given = parseInt64(input.substr(0, newline));
        if (given && *given >= 0)
            size = *given;
    }

    for (const bool plusIsSpace : {false, true}) {
        const auto decoded = percentDecode(text, plusIsSpace);
        if (decoded)
            FuzzCheck(decoded->size() <= text.size(), "decoding never grows the text");
        // Only text with no percent sign at all must always decode.
        if (text.find('%') == std::string_view::npos)
            FuzzCheck(decoded.has_value(), "text without escapes always decodes");
        const auto back = percentDecode(PercentEncodeAll(text), plusIsSpace);
        FuzzCheck(back && *back == text, "escaped bytes decode to themselves");
    }

    if (const auto query = parseQuery(text)) {
        // One more than the count of ampersands, e.g. 2 for a=1&b=2.
        size_t pairs = 1;
        for (const char c : text)
            pairs += c == '&';
        FuzzCheck(query->size() <= pairs, "at most one parameter per pair");
    }

    // Seeded with -7 so that a Satisfiable result leaving the first end unset fails the check
    // below.
    ByteRange range{-7, -7};
    switch (parseGetRange(text, size, range)) {
    case RangeResult::Satisfiable:
        FuzzCheck(range.first >= 0 && range.first <= range.last && range.last < size,
                  "a satisfiable range lies inside the body");
        FuzzCheck(range.length() >= 1 && range.length() <= size, "a range has a length");
        break;
    case RangeResult::Unsatisfiable:
    case RangeResult::None:
        break;
    }

    if (const auto put = parsePutRange(text)) {
        FuzzCheck(put->start >= 0, "a PUT starts inside the file");
        FuzzCheck(!put->last || *put->last >= put->start, "a PUT range is not reversed");
    }

    // This result is not checked; the call only has to return without harm on any text.
    isSafeHostHeader(text);
    if (isValidItemName(text))
        FuzzCheck(isValidUtf8(text) && text.find('/') == std::string_view::npos,
                  "an item name is one UTF-8 path component");
    // As above, only returning without harm is required.
    maskTargetForLog(text);
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzHttpText(AData, ASize);
}
#endif
