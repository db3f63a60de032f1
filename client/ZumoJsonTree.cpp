#include "client/ZumoJsonTree.h"

#include "common/TextUtils.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

TZumoJsonTree::TZumoJsonTree(const QString& ASourceStr) {
    Parse(ASourceStr.toUtf8());
}

TZumoJsonTree::TZumoJsonTree(const QByteArray& AUtf8Source) {
    Parse(AUtf8Source);
}

TZumoJsonTree::TZumoJsonTree(const TJsonNode* ANode) {
    if (ANode && ANode->IsObject())
        FJSONObject = ANode;
    else if (ANode && ANode->IsArray())
        FJSONArray = ANode;
}

TZumoJsonTree::~TZumoJsonTree() {
    // Sub-trees go first, the last handed out first; the document last.
    while (!FSubItemList.empty())
        FSubItemList.pop_back();
}

namespace {

// Answers are not nested this deep; a text that is counts as garbage.
constexpr int kMaxJsonDepth = 256;

// Whether the arrays and objects of the text nest no deeper than kMaxJsonDepth (brackets inside
// strings do not count).
bool NestingBounded(const QByteArray& AText) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char c = AText.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Unlike QString::fromUtf8, keeps a leading U+FEFF: a key or a name that starts with one must
// read as it is sent, or the key could not be looked up again.
QStringDecoder Utf8Decoder() {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                    QStringDecoder::Flag::ConvertInitialBom);
}

QString Utf8Text(const char* AText, rapidjson::SizeType ALength) {
    // An empty text shares one static instance instead of a block of its own (the picture ids of
    // every item in a listing without pictures).
    if (ALength == 0)
        return QStringLiteral("");
    QStringDecoder decoder = Utf8Decoder();
    return decoder(QByteArrayView(AText, qsizetype(ALength)));
}

} // namespace

void TZumoJsonTree::Parse(const QByteArray& AUtf8) {
    // The service's answer must not decide how deep anything here recurses: the depth is
    // checked first, and the parser works without recursion.
    if (!NestingBounded(AUtf8))
        return;
    auto doc = std::make_unique<rapidjson::Document>();
    doc->Parse<rapidjson::kParseIterativeFlag>(AUtf8.constData(), size_t(AUtf8.size()));
    if (doc->HasParseError() || !doc->IsObject())
        return;
    FDocument = std::move(doc);
    FJSONObject = FDocument.get();
}

int TZumoJsonTree::Count() const {
    if (FCount < 0) {
        if (FJSONObject)
            FCount = int(FJSONObject->MemberCount());
        else if (FJSONArray)
            FCount = int(FJSONArray->Size());
        else
            FCount = 0;
    }
    return FCount;
}

QString TZumoJsonTree::Key(int AIndex) const {
    if (!FJSONObject || AIndex < 0 || AIndex >= Count())
        return QString();
    const auto& m = FJSONObject->MemberBegin()[AIndex];
    return Utf8Text(m.name.GetString(), m.name.GetStringLength());
}

const TJsonNode* TZumoJsonTree::Member(const QString& AKeyName) const {
    if (!FJSONObject)
        return nullptr;
    // A name (a few letters, looked up for every field of every item of a listing) is encoded on
    // the stack; only a long one takes a heap block.
    QStringEncoder encoder(QStringEncoder::Utf8);
    char stacked[128];
    QByteArray large;
    const char* key = stacked;
    qsizetype keySize = 0;
    if (encoder.requiredSpace(AKeyName.size()) <= qsizetype(sizeof stacked)) {
        keySize = encoder.appendToBuffer(stacked, AKeyName) - stacked;
    } else {
        large = AKeyName.toUtf8();
        key = large.constData();
        keySize = large.size();
    }
    // The first member of a name counts, as FindMember scans in document order.
    const rapidjson::Value name(rapidjson::StringRef(key, rapidjson::SizeType(keySize)));
    const auto it = FJSONObject->FindMember(name);
    return it == FJSONObject->MemberEnd() ? nullptr : &it->value;
}

const TJsonNode* TZumoJsonTree::ObjectType(const QString& AKeyName) const {
    return Member(AKeyName);
}

const TJsonNode* TZumoJsonTree::ObjectType(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    if (FJSONObject)
        return &FJSONObject->MemberBegin()[AIndex].value;
    if (FJSONArray)
        return &(*FJSONArray)[rapidjson::SizeType(AIndex)];
    return nullptr;
}

QString TZumoJsonTree::NodeText(const TJsonNode& ANode) {
    switch (ANode.GetType()) {
    case rapidjson::kStringType:
        return Utf8Text(ANode.GetString(), ANode.GetStringLength());
    case rapidjson::kNumberType:
        if (ANode.IsInt64())
            return QString::number(ANode.GetInt64());
        if (ANode.IsUint64())
            return QString::number(ANode.GetUint64());
        return QLocale().toString(ANode.GetDouble(), 'g', QLocale::FloatingPointShortest);
    case rapidjson::kTrueType:
        return QStringLiteral("true");
    case rapidjson::kFalseType:
        return QStringLiteral("false");
    case rapidjson::kNullType:
        return QStringLiteral("null");
    default:
        return QString();
    }
}

QString TZumoJsonTree::Value(const QString& AKeyName, const QString& ADefault) const {
    const TJsonNode* node = Member(AKeyName);
    return node ? NodeText(*node) : ADefault;
}

QString TZumoJsonTree::Value(int AIndex, const QString& ADefault) const {
    const TJsonNode* node = ObjectType(AIndex);
    return node ? NodeText(*node) : ADefault;
}

QStringView TZumoJsonTree::ValueIn(const QString& AKeyName, TShortText& ABuffer) const {
    const TJsonNode* node = Member(AKeyName);
    if (!node)
        return {};
    if (!node->IsString()) {
        const QString text = NodeText(*node);
        ABuffer.resize(text.size());
        std::copy(text.utf16(), text.utf16() + text.size(), ABuffer.data());
        return QStringView(ABuffer.constData(), ABuffer.size());
    }
    const QByteArrayView bytes(node->GetString(), qsizetype(node->GetStringLength()));
    QStringDecoder decoder = Utf8Decoder();
    ABuffer.resize(decoder.requiredSpace(bytes.size()));
    const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(ABuffer.data()), bytes);
    return QStringView(ABuffer.constData(), end - reinterpret_cast<const QChar*>(ABuffer.data()));
}

int TZumoJsonTree::ValueInt(const QString& AKeyName, int ADefault) const {
    int value = 0;
    return TryStrToInt(Value(AKeyName, QString()), value) ? value : ADefault;
}

qint64 TZumoJsonTree::ValueInt64(const QString& AKeyName, qint64 ADefault) const {
    const TJsonNode* node = Member(AKeyName);
    // A whole number is taken as it is, without its text.
    if (node && node->IsInt64())
        return node->GetInt64();
    qint64 value = 0;
    return node && TryStrToInt64(NodeText(*node), value) ? value : ADefault;
}

TZumoJsonTree* TZumoJsonTree::Wrap(const TJsonNode* ANode) {
    if (!ANode || !(ANode->IsObject() || ANode->IsArray()))
        return nullptr;
    FSubItemList.push_back(std::make_unique<TZumoJsonTree>(ANode));
    return FSubItemList.back().get();
}

TZumoJsonTree* TZumoJsonTree::SubItems(const QString& AKeyName) {
    return Wrap(Member(AKeyName));
}

TZumoJsonTree* TZumoJsonTree::SubItems(int AIndex) {
    return Wrap(ObjectType(AIndex));
}
