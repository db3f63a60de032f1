// Answers of the web API through the JSON tree: any text parses or gives an empty tree, and every
// level the tree offers can be walked with what it answers.
#include "fuzz/FuzzTargets.h"

#include "client/ZumoJsonTree.h"

#include <QByteArray>
#include <QString>

namespace {

// The walk is bounded whatever the text: the tree's own depth limit is what is under test, not
// this one's.
constexpr int kMaxWalkDepth = 300;
constexpr int kMaxChildren = 64;

void Walk(TZumoJsonTree& ATree, int ADepth, int& ABudget) {
    FuzzCheck(ATree.IsObject() != ATree.IsArray() || (!ATree.IsObject() && ATree.Count() == 0),
              "a tree is an object, an array, or empty");
    const int count = ATree.Count();
    FuzzCheck(count >= 0, "Count is not negative");
    FuzzCheck(ATree.Key(-1).isEmpty() && ATree.Key(count).isEmpty(), "Key out of range is empty");
    FuzzCheck(ATree.Value(count, QStringLiteral("d")) == u"d", "Value out of range is the default");
    FuzzCheck(ATree.ObjectType(-1) == nullptr && ATree.SubItems(count) == nullptr,
              "nodes out of range are null");
    for (int i = 0; i < count && i < kMaxChildren && --ABudget > 0; ++i) {
        const QString key = ATree.Key(i);
        const QString value = ATree.Value(i, QStringLiteral("d"));
        const TJsonNode* node = ATree.ObjectType(i);
        FuzzCheck(node != nullptr, "every index below Count has a node");
        if (ATree.IsObject() && !key.contains(QChar::ReplacementCharacter)) {
            // The first member of a name answers for it.
            const TJsonNode* named = ATree.ObjectType(key);
            FuzzCheck(named != nullptr, "a key read back finds a member");
            if (named == node)
                FuzzCheck(ATree.Value(key, QString()) == value, "by name and by index agree");
            ATree.ValueInt(key, 0);
            ATree.ValueInt64(key, 0);
        }
        TZumoJsonTree* sub = ATree.SubItems(i);
        FuzzCheck((sub != nullptr) == (node && (node->IsObject() || node->IsArray())),
                  "SubItems exactly for objects and arrays");
        if (sub && ADepth < kMaxWalkDepth)
            Walk(*sub, ADepth + 1, ABudget);
    }
}

} // namespace

int FuzzJsonTree(const uint8_t* AData, size_t ASize) {
    const QByteArray bytes(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    TZumoJsonTree tree(bytes);
    FuzzCheck(!tree.IsArray(), "the root is never an array");
    int budget = 20000;
    Walk(tree, 0, budget);
    // Text that arrives decoded goes the other way in; valid UTF-8 must read the same.
    const QString text = QString::fromUtf8(bytes);
    TZumoJsonTree fromText(text);
    if (text.toUtf8() == bytes)
        FuzzCheck(fromText.Count() == tree.Count(), "bytes and text give the same tree");
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzJsonTree(AData, ASize);
}
#endif
