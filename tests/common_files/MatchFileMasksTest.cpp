// File-name masks.
#include "common/MatchFileMasks.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs a semicolon-separated mask list with a name and the expected result. Case is
// ignored, a blank before a mask stays part of it and "?" takes exactly one character. "[a-c]" and
// "[!a-c]" test one character against a range, an unclosed "[" matches itself, and an empty list
// matches nothing.
TEST(MatchFileMasks, Table) {
    const struct {
        const char* Masks;
        const char* Name;
        bool Match;
    } cases[] = {
        {"*.jpg;*.png", "HOLIDAY.JPG", true},
        {"*.jpg;*.png", "shot.png", true},
        {"*.jpg;*.png", "anim.gif", false},
        {"*.jpg;*.png", "x.jpg.bak", false},
        {"*.jpg; *.png", "x.png", false}, // the blank belongs to the second mask
        {"*.jpg; *.png", " x.png", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"[a-c]*", "Bob", true},
        {"[!a-c]*", "bob", false},
        {"[!a-c]*", "dave", true},
        {"file[0-9].txt", "FILE7.TXT", true},
        {"file[0-9].txt", "filex.txt", false},
        {"[abc", "[ABC", true}, // an unclosed set is an ordinary "["
        {"*a*b*c", "xxaxxbxxc", true},
        {"*a*b*c", "xxaxxcxxb", false},
        {"\xC3\x84*", "\xC3\xA4rger", true}, // non-ASCII letters ignore case too
        {"", "anything", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMatchFileMasks(QString::fromUtf8(c.Masks)).MatchMask(QString::fromUtf8(c.Name)),
                  c.Match)
            << '"' << c.Masks << "\" vs \"" << c.Name << '"';
}

TEST(MatchFileMasks, FullMask) {
    // Each list holds a whole mask "*" or "*.*", so each must count as full and match even a name
    // without a dot, and the empty name.
    for (const char* masks : {"*", "*.*", "*.txt;*", "*.*;*.jpg"}) {
        const TMatchFileMasks m(masks);
        EXPECT_TRUE(m.IsFullMask()) << masks;
        EXPECT_TRUE(m.MatchMask("no extension")) << masks;
        EXPECT_TRUE(m.MatchMask("")) << masks;
    }
    EXPECT_FALSE(TMatchFileMasks("*.jpg").IsFullMask());
    // The blank stays part of the mask, so " *" is not "*" and does not make the list full.
    EXPECT_FALSE(TMatchFileMasks(" *").IsFullMask());
}

TEST(MatchFileMasks, SplitsOnlyAtSemicolons) {
    // Pieces are cut only at ";": blanks stay, two semicolons in a row give an empty mask, and an
    // empty string gives no mask at all.
    EXPECT_EQ(TMatchFileMasks("a; b;;c d").MaskList, QStringList({"a", " b", "", "c d"}));
    EXPECT_TRUE(TMatchFileMasks("").MaskList.isEmpty());
}

// The name holds no "b", so the first pattern must fail although each star could take many
// lengths; the second pattern must succeed with the same stars.
TEST(WildcardMatch, LongNamesWithManyStarsStayCorrect) {
    const QString name(5000, u'a');
    EXPECT_FALSE(WildcardMatch(u"*a*a*a*a*a*b", name));
    EXPECT_TRUE(WildcardMatch(u"*a*a*a*a*a*", name));
    // With the last argument false, "[" has no special meaning and the pattern is three literal
    // characters.
    EXPECT_TRUE(WildcardMatch(u"[x]", u"[x]", false)); // folder patterns know no sets
    EXPECT_FALSE(WildcardMatch(u"[x]", u"x", false));
}

} // namespace
