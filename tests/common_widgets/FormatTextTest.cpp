// Filling the place-holders of message texts.
#include "common/widgets/FormatText.h"

#include <gtest/gtest.h>

namespace {

// "%1:s %s" gives "b c" because a plain conversion takes the value after the last indexed one.
// "%%" writes "%", upper-case letters act as lower-case, and a 64-bit value keeps all its digits.
TEST(FormatText, FillsValuesInOrderOrByIndex) {
    struct Case {
        const char* format;
        std::initializer_list<TFormatArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%d/%d Items", {3, 10}, "3/10 Items"},
        {"%d %%", {42}, "42 %"},
        {"\"%s\" -> \"%s\" Failed", {"a.txt", "b.txt"}, "\"a.txt\" -> \"b.txt\" Failed"},
        {"Done[%s]", {QStringLiteral("12 sec")}, "Done[12 sec]"},
        {"%1:s <- %0:s", {"old", "new"}, "new <- old"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%S and %D", {"x", -7}, "x and -7"},
        {"%d", {qint64(1) << 40}, "1099511627776"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected))
            << c.format;
}

// Every format gets the single value "one". A missing value or an index past the end gives
// nothing, while a lone "%" or an unknown conversion stays as written.
TEST(FormatText, KeepsTheTextOfATranslatorsSlip) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"%s and %s", "one and "}, // too few values
        {"%9:s!", "!"},            // index past the values
        {"100%", "100%"},          // "%" at the end
        {"%x %5d %", "%x %5d %"},  // unknown conversions stay as written
        {"50% off", "50% off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(QString::fromUtf8(c.format), {"one"}), QString::fromUtf8(c.expected))
            << c.format;
}

} // namespace
