// Text-level parsing of the service: ranges, queries, names, host headers, log masking.
#include "server/HttpText.h"

#include <gtest/gtest.h>

namespace zumoserver {
namespace {

// Each case gives a Range header, a file size and the expected result. For example "bytes=-30" on
// 100 bytes is the last 30, first 100-30=70 to 99. "90-1000" and "-300" are clipped to 99 and to
// 0..99. A start at the size, a zero suffix or any range on an empty file is Unsatisfiable.
// Reversed, multiple, foreign-unit, non-numeric and overflowing headers give None.
TEST(HttpText, GetRanges) {
    struct Case {
        const char* header;
        int64_t size;
        RangeResult result;
        int64_t first, last;
    };
    const Case cases[] = {
        {"bytes=0-9", 100, RangeResult::Satisfiable, 0, 9},
        {"bytes=90-", 100, RangeResult::Satisfiable, 90, 99},
        {"bytes=90-1000", 100, RangeResult::Satisfiable, 90, 99},
        {"bytes=-30", 100, RangeResult::Satisfiable, 70, 99},
        {"bytes=-300", 100, RangeResult::Satisfiable, 0, 99},
        {"bytes=100-", 100, RangeResult::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, RangeResult::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, RangeResult::Unsatisfiable, 0, 0},
        {"bytes=5-3", 100, RangeResult::None, 0, 0},
        {"bytes=0-1,4-5", 100, RangeResult::None, 0, 0},
        {"lines=0-1", 100, RangeResult::None, 0, 0},
        {"bytes=a-b", 100, RangeResult::None, 0, 0},
        {"bytes=99999999999999999999-", 100, RangeResult::None, 0, 0},
    };
    for (const Case& c : cases) {
        ByteRange range;
        EXPECT_EQ(parseGetRange(c.header, c.size, range), c.result) << c.header;
        // Only a Satisfiable result fills the range, so its bounds are checked just then.
        if (c.result == RangeResult::Satisfiable) {
            EXPECT_EQ(range.first, c.first) << c.header;
            EXPECT_EQ(range.last, c.last) << c.header;
        }
    }
}

// A closed range gives start and last; an open one "bytes=N-" gives start with an empty last.
// Suffix forms, reversed bounds, a missing unit and an empty range are refused.
TEST(HttpText, PutRanges) {
    auto closed = parsePutRange("bytes=3333333-6666665");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->start, 3333333);
    EXPECT_EQ(closed->last, 6666665);
    auto open = parsePutRange("bytes=6666666-");
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->last);
    for (const char* bad : {"bytes=-5", "bytes=5-4", "bytes=x-", "5-6", "bytes="})
        EXPECT_FALSE(parsePutRange(bad)) << bad;
}

// Percent escapes and '+' are decoded, a name with no '=' or nothing after it maps to an empty
// value, and a repeated name keeps its first value.
TEST(HttpText, QueryDecoding) {
    auto params = parseQuery("email=a%40b.c&password=two+words%21&empty=&flag&email=second");
    ASSERT_TRUE(params);
    EXPECT_EQ(params->at("email"), "a@b.c"); // the first occurrence counts
    EXPECT_EQ(params->at("password"), "two words!");
    EXPECT_EQ(params->at("empty"), "");
    EXPECT_EQ(params->at("flag"), "");
    EXPECT_EQ(parseQuery("name=caf%C3%A9")->at("name"), "caf\xC3\xA9");
    // A broken escape anywhere, in a value or in a name, makes the whole query fail rather than a
    // single parameter.
    for (const char* bad : {"a=%", "a=%4", "a=%zz", "%g0=1"})
        EXPECT_FALSE(parseQuery(bad)) << bad;
}

// Dots are refused only as exactly "." or "..", so ".hidden" and "..." pass. The empty name,
// slashes, an embedded NUL, control characters, the three raw byte strings and 256 bytes are
// refused.
TEST(HttpText, ItemNames) {
    for (const char* good : {"a", "Notes; \"v2\".txt", "caf\xC3\xA9", ".hidden", "...", "a b"})
        EXPECT_TRUE(isValidItemName(good)) << good;
    const std::string tooLong(256, 'x');
    for (const std::string& bad :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"),
          std::string("a\0b", 3), std::string("tab\there"), std::string("\xC3"),
          std::string("\xC0\xAF"), std::string("\xED\xA0\x80"), tooLong})
        EXPECT_FALSE(isValidItemName(bad)) << bad;
}

// Plain names, IPv4 and bracketed IPv6 with a numeric port pass. Empty text, spaces, slashes, an
// empty or non-numeric port, an unclosed bracket, '@' and CR/LF fail.
TEST(HttpText, HostHeaders) {
    for (const char* good : {"127.0.0.1:47810", "localhost", "[::1]:8080", "my-host.example:1"})
        EXPECT_TRUE(isSafeHostHeader(good)) << good;
    for (const char* bad : {"", "a b", "evil/path", "host:", "host:port", "[::1", "a@b", "x\r\ny"})
        EXPECT_FALSE(isSafeHostHeader(bad)) << bad;
}

// The values of password and valtoken, and the path segment after "files", become ***. All else,
// escapes included, stays byte for byte.
TEST(HttpText, LogMasking) {
    EXPECT_EQ(maskTargetForLog("/svc/api/loginUser?email=a%40b&password=secret"),
              "/svc/api/loginUser?email=a%40b&password=***");
    EXPECT_EQ(maskTargetForLog("/svc/api/listFiles?valtoken=abc&deviceid=d"),
              "/svc/api/listFiles?valtoken=***&deviceid=d");
    EXPECT_EQ(maskTargetForLog("/svc/xpl/s1/files/tok123/d/s1/42"),
              "/svc/xpl/s1/files/***/d/s1/42");
    EXPECT_EQ(maskTargetForLog("/svc/files/tok"), "/svc/files/***");
    // Names are compared after decoding, as the service reads them.
    const std::pair<const char*, const char*> escaped[] = {
        {"/svc/api/loginUser?email=a&pass%77ord=secret",
         "/svc/api/loginUser?email=a&pass%77ord=***"},
        {"/svc/api/getUser?val%74oken=tok", "/svc/api/getUser?val%74oken=***"},
        {"/svc/api/getUser?VALTOKEN=tok", "/svc/api/getUser?VALTOKEN=***"},
        {"/svc/api/getUser?valtoken%zz=tok", "/svc/api/getUser?valtoken%zz=***"},
        {"/svc/%66iles/tok/d/s/1", "/svc/%66iles/***/d/s/1"},
        {"/svc/xpl/s/%66%69%6c%65%73/tok/d/s/1", "/svc/xpl/s/%66%69%6c%65%73/***/d/s/1"},
        {"/svc/fi%zzles/tok/d/s/1", "/svc/fi%zzles/***/d/s/1"},
    };
    // Masking keeps the spelling as sent. Upper-case or escaped names count, and a name or segment
    // that fails to decode, such as "valtoken%zz" or "fi%zzles", is masked as well.
    for (const auto& [target, masked] : escaped)
        EXPECT_EQ(maskTargetForLog(target), masked) << target;
}

} // namespace
} // namespace zumoserver
