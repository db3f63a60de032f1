// Reading answers through the JSON tree.
#include "client/ZumoJsonTree.h"

#include <gtest/gtest.h>

namespace {

// Two members share the name "a". Lookup returns the first one's value, yet Count() counts all
// three members and Key(1) is the second "a". A name that differs only in case misses, and an
// index past the end gives an empty key.
TEST(JsonTree, FirstOfDuplicateNamesCountsAndNamesAreExact) {
    TZumoJsonTree tree(QString(R"({"a":"x","a":"y","b":1})"));
    EXPECT_EQ(tree.Value("a", "d"), "x");
    EXPECT_EQ(tree.Value("A", "d"), "d");
    EXPECT_EQ(tree.Count(), 3);
    EXPECT_EQ(tree.Key(1), "a");
    EXPECT_EQ(tree.Key(5), "");
}

// Every scalar has a text form for Value(). A nested object gives an empty text rather than the
// default, while a missing member gives the default.
TEST(JsonTree, ValuesAndTheirTextForms) {
    TZumoJsonTree tree(QString(R"({"n":12,"s":"abc","t":true,"f":false,"z":null,
        "big":9007199254740993,"neg":-5,"frac":1.5,"esc":"a\"b\u00e9","o":{},"arr":[]})"));
    EXPECT_EQ(tree.Value("n", ""), "12");
    EXPECT_EQ(tree.ValueInt("n", 7), 12);
    // A string member is not read as a number, even by ValueInt, so the default comes back.
    EXPECT_EQ(tree.ValueInt("s", 7), 7);
    EXPECT_EQ(tree.Value("t", ""), "true");
    EXPECT_EQ(tree.Value("f", ""), "false");
    EXPECT_EQ(tree.Value("z", ""), "null");
    // 9007199254740993 is 2^53+1, which a double cannot hold exactly, so the exact match shows
    // ValueInt64 keeps every digit. The same number is outside int range, so ValueInt answers its
    // default.
    EXPECT_EQ(tree.ValueInt64("big", 0), 9007199254740993LL);
    EXPECT_EQ(tree.ValueInt("big", 3), 3);
    EXPECT_EQ(tree.ValueInt("neg", 0), -5);
    EXPECT_EQ(tree.Value("frac", ""), "1.5");
    EXPECT_EQ(tree.Value("esc", ""), QString::fromUtf8("a\"b\xc3\xa9"));
    EXPECT_EQ(tree.Value("o", "d"), "");
    EXPECT_EQ(tree.Value("missing", "d"), "d");
    // SubItems only wraps objects and arrays, so a number or a missing member gives null.
    EXPECT_EQ(tree.SubItems("n"), nullptr);
    EXPECT_EQ(tree.SubItems("missing"), nullptr);
}

// Names are matched by their UTF-8 bytes whatever their length and letters; a whole number is
// read as a number or as its text.
TEST(JsonTree, NamesOfAnyLengthAndNumbersOfEitherForm) {
    const QString longName(300, u'k');
    const QString accented = QString::fromUtf8("n\xc3\xa4me \xe2\x82\xac");
    TZumoJsonTree tree(QStringLiteral(R"({"%1":"long","%2":"accented","size":"42","num":42,)"
                                      R"("frac":1.5,"word":"x"})")
                           .arg(longName, accented));
    EXPECT_EQ(tree.Value(longName, "d"), "long");
    // A key one character short of the stored 300-character name does not match, because names
    // compare whole.
    EXPECT_EQ(tree.Value(longName.first(299), "d"), "d");
    EXPECT_EQ(tree.Value(accented, "d"), "accented");
    const struct {
        const char* Name;
        qint64 Expected;
    } numbers[] = {{"size", 42}, {"num", 42}, {"frac", -1}, {"word", -1}, {"missing", -1}};
    for (const auto& number : numbers)
        EXPECT_EQ(tree.ValueInt64(QString::fromLatin1(number.Name), -1), number.Expected)
            << number.Name;
}

// A member's text in a buffer of the caller's is the text Value() gives, short or long.
TEST(JsonTree, TextInACallersBufferIsTheValue) {
    const QString longText(100, u'x');
    TZumoJsonTree tree(QStringLiteral(R"({"short":"1420070400000","long":"%1","empty":"",)"
                                      R"("accented":"\u00e9t\u00e9","num":-12,"frac":1.5,)"
                                      R"("flag":true,"obj":{}})")
                           .arg(longText));
    // The names cover a short and a long string, an empty one, escapes, numbers, a boolean, an
    // object and a missing member. The missing member's buffer text must equal Value's empty
    // default.
    for (const char* name :
         {"short", "long", "empty", "accented", "num", "frac", "flag", "obj", "missing"}) {
        TZumoJsonTree::TShortText buffer;
        const QString key = QString::fromLatin1(name);
        EXPECT_EQ(tree.ValueIn(key, buffer).toString(), tree.Value(key, QString())) << name;
    }
}

TEST(JsonTree, ArraysAndSubTrees) {
    TZumoJsonTree tree(QString(R"({"list":[{"k":"v"},2],"obj":{"inner":[1,2,3]}})"));
    TZumoJsonTree* list = tree.SubItems("list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 2);
    ASSERT_NE(list->SubItems(0), nullptr);
    EXPECT_EQ(list->SubItems(0)->Value("k", ""), "v");
    // Index 1 holds a number, so it has no sub-tree. Index 2 is past the two items, and a name
    // lookup on an array finds nothing.
    EXPECT_EQ(list->SubItems(1), nullptr);
    EXPECT_EQ(list->Value(1, ""), "2");
    EXPECT_EQ(list->Value(2, "d"), "d");
    EXPECT_EQ(list->Value("k", "d"), "d");
    EXPECT_NE(list->SubItems(0), list->SubItems(0)); // a new wrapper each call
    TZumoJsonTree* inner = tree.SubItems("obj")->SubItems("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Count(), 3);
    EXPECT_EQ(inner->Value(2, ""), "3");
    ASSERT_NE(tree.ObjectType("list"), nullptr);
    EXPECT_TRUE(tree.ObjectType("list")->IsArray());
    // Index 1 of the top object is "obj", so ObjectType also works by position.
    EXPECT_TRUE(tree.ObjectType(1)->IsObject());
}

// An answer nested far deeper than any real one (two million arrays) is garbage, not a crash;
// a depth of 256 still reads.
TEST(JsonTree, DeepNestingIsGarbage) {
    const QByteArray deep = "{\"a\":" + QByteArray(2000000, '[') + QByteArray(2000000, ']') + "}";
    TZumoJsonTree tree(deep);
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Value("a", "d"), "d");
    // Brackets inside strings do not count.
    const QByteArray fine = "{\"s\":\"" + QByteArray(1000, '[') +
                            "\",\"a\":" + QByteArray(255, '[') + QByteArray(255, ']') + "}";
    // The outer object plus 255 arrays makes 256 levels, which still reads.
    TZumoJsonTree ok(fine);
    EXPECT_EQ(ok.Count(), 2);
    EXPECT_EQ(ok.Value("s", "").size(), 1000);
    // 256 arrays plus the object make 257 levels, and the whole answer is dropped to zero members.
    TZumoJsonTree over("{\"a\":" + QByteArray(256, '[') + QByteArray(256, ']') + "}");
    EXPECT_EQ(over.Count(), 0);
}

TEST(JsonTree, TextThatIsNotAnObjectAnswersDefaults) {
    // Only a single, complete object reads. Plain text, an empty string, a top-level array, string
    // or number, a cut-off object and trailing text after a complete one all give the defaults.
    for (const char* text : {"abc", "", "[1,2]", "\"s\"", "12", "{\"a\":", "{\"a\":1} x"}) {
        TZumoJsonTree tree{QString(text)};
        EXPECT_EQ(tree.Count(), 0) << text;
        EXPECT_EQ(tree.Value("a", "d"), "d") << text;
        EXPECT_EQ(tree.ValueInt("a", 4), 4) << text;
        EXPECT_EQ(tree.SubItems("a"), nullptr) << text;
        EXPECT_EQ(tree.SubItems(0), nullptr) << text;
        EXPECT_EQ(tree.ObjectType(0), nullptr) << text;
    }
}

} // namespace
