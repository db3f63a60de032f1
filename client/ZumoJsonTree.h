#pragma once
// The one way answers of the web API are read: wraps an object or array node of a parsed JSON
// document and answers lookups with a caller-supplied default instead of failing. Sub-trees it
// hands out belong to it and live until it is destroyed.
#include <QString>
#include <QVarLengthArray>
#include <memory>
#include <rapidjson/document.h>
#include <vector>

using TJsonNode = rapidjson::Value;

class TZumoJsonTree {
public:
    // Parses the text; text that does not parse, whose root is not an object, or that nests
    // arrays and objects more than 256 deep, gives a tree with no node (every lookup answers its
    // default).
    explicit TZumoJsonTree(const QString& ASourceStr);
    explicit TZumoJsonTree(const QByteArray& AUtf8Source);
    // Wraps an existing object or array node without owning it.
    explicit TZumoJsonTree(const TJsonNode* ANode);
    ~TZumoJsonTree();
    TZumoJsonTree(const TZumoJsonTree&) = delete;
    TZumoJsonTree& operator=(const TZumoJsonTree&) = delete;

    bool IsObject() const { return FJSONObject != nullptr; }
    bool IsArray() const { return FJSONArray != nullptr; }

    int Count() const;
    QString Key(int AIndex) const;
    const TJsonNode* ObjectType(const QString& AKeyName) const;
    const TJsonNode* ObjectType(int AIndex) const;
    QString Value(const QString& AKeyName, const QString& ADefault) const;
    QString Value(int AIndex, const QString& ADefault) const;
    // The text Value() gives (empty when there is no such member), in ABuffer: a short one, as
    // the times of an item, takes no heap block. Valid while ABuffer is unchanged.
    using TShortText = QVarLengthArray<char16_t, 32>;
    QStringView ValueIn(const QString& AKeyName, TShortText& ABuffer) const;
    int ValueInt(const QString& AKeyName, int ADefault) const;
    qint64 ValueInt64(const QString& AKeyName, qint64 ADefault) const;
    TZumoJsonTree* SubItems(const QString& AKeyName);
    TZumoJsonTree* SubItems(int AIndex);

    // Text form of a value: strings unescaped, numbers in decimal, "true", "false", "null";
    // empty for objects and arrays.
    static QString NodeText(const TJsonNode& ANode);

private:
    void Parse(const QByteArray& AUtf8);
    const TJsonNode* Member(const QString& AKeyName) const;
    TZumoJsonTree* Wrap(const TJsonNode* ANode);

    std::unique_ptr<rapidjson::Document> FDocument; // set when the tree parsed the text itself
    const TJsonNode* FJSONObject = nullptr;
    const TJsonNode* FJSONArray = nullptr;
    mutable int FCount = -1;
    std::vector<std::unique_ptr<TZumoJsonTree>> FSubItemList;
};
