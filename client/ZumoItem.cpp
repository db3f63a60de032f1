/*
 * Turns a remote item into a one-line string of name=value pairs and back, and holds helpers that
 * compare items and convert the service's time text. DataToString fills a name=value list and
 * joins it with StrListValueToSaveStr. The string constructor splits the line with
 * SaveStrToStrListValue and parses each field; a text that does not parse becomes zero, piNone or
 * a per-field default. SelectedTopIndex, DownloadPath, SelectedItemName, TypeStr and TempBool are
 * never written, so a read item has their initial values. Item identity is the kind plus ItemId,
 * DeviceId and ServiceId.
 */
#include "client/ZumoItem.h"

#include "common/TextUtils.h"

// Copy-assignment is deleted, so this list is the only copy path: a field added to the class but
// not listed here keeps its initial value in every copy.
TZumoItem::TZumoItem(const TZumoItem& A)
    : ItemType(A.ItemType), OnLan(A.OnLan), Online(A.Online), SelectedTopIndex(A.SelectedTopIndex),
      ItemId(A.ItemId), ItemName(A.ItemName), ApiUrl(A.ApiUrl), DeviceId(A.DeviceId),
      ServiceId(A.ServiceId), ParentId(A.ParentId), ThumbnailId(A.ThumbnailId),
      PreviewId(A.PreviewId), CTime(A.CTime), MTime(A.MTime), OrigTime(A.OrigTime), Size(A.Size),
      FreeSpace(A.FreeSpace), TotalSpace(A.TotalSpace), DeviceVersion(A.DeviceVersion),
      ReadDateTime(A.ReadDateTime), Path(A.Path), DownloadPath(A.DownloadPath),
      SelectedItemName(A.SelectedItemName) {}

namespace {

// Kinds are saved as "1" to "4" and everything else as "0". SavedToType turns "0", and any text it
// does not know, back into piNone, so all five kinds survive the round trip.
QString TypeToSaved(TZumoItemType AType) {
    switch (AType) {
    case piDevice:
        return QStringLiteral("1");
    case piService:
        return QStringLiteral("2");
    case piDirectory:
        return QStringLiteral("3");
    case piFile:
        return QStringLiteral("4");
    default:
        return QStringLiteral("0");
    }
}

TZumoItemType SavedToType(const QString& AText) {
    if (AText == u"1")
        return piDevice;
    if (AText == u"2")
        return piService;
    if (AText == u"3")
        return piDirectory;
    if (AText == u"4")
        return piFile;
    return piNone;
}

// An empty or unparsable text gives 0 instead of failing, so an older saved string that lacks a
// field still loads.
TDateTime SavedToDateTime(const QString& AText) {
    TDateTime value = 0;
    return TryStrToDateTime(AText, value) ? value : 0;
}

qint64 SavedToInt64(const QString& AText) {
    qint64 value = 0;
    return TryStrToInt64(AText, value) ? value : 0;
}

// AOtherwise lets each field pick its own default for a missing or unparsable text.
bool SavedToBool(const QString& AText, bool AOtherwise) {
    bool value = false;
    return TryStrToBool(AText, value) ? value : AOtherwise;
}

} // namespace

TZumoItem::TZumoItem(const QString& ADataStr) {
    TStringListDef list;
    SaveStrToStrListValue(ADataStr, list);
    // A name missing from the line reads as an empty string, and the parsers below turn that into
    // their defaults.
    auto get = [&](const char* name) { return list.ReadString(QLatin1String(name), QString()); };
    ItemType = SavedToType(get("ItemType"));
    ItemId = get("ItemId");
    ItemName = get("ItemName");
    ApiUrl = get("ApiUrl");
    DeviceId = get("DeviceId");
    ServiceId = get("ServiceId");
    ParentId = get("ParentId");
    ThumbnailId = get("ThumbnailId");
    PreviewId = get("PreviewId");
    CTime = SavedToDateTime(get("CTime"));
    MTime = SavedToDateTime(get("MTime"));
    OrigTime = SavedToDateTime(get("OrigTime"));
    Size = SavedToInt64(get("Size"));
    FreeSpace = SavedToInt64(get("FreeSpace"));
    TotalSpace = SavedToInt64(get("TotalSpace"));
    OnLan = SavedToBool(get("OnLan"), false);
    // An item saved without Online reads as online, while a missing OnLan reads as false.
    Online = SavedToBool(get("Online"), true);
    DeviceVersion = get("DeviceVersion");
    ReadDateTime = SavedToDateTime(get("ReadDateTime"));
    Path = get("Path");
}

// The keys must match those read by the string constructor, name for name, or the field is lost on
// reload.
QString TZumoItem::DataToString() const {
    TStringListDef list;
    auto put = [&](const char* name, const QString& value) {
        list.WriteString(QLatin1String(name), value);
    };
    put("ItemType", TypeToSaved(ItemType));
    put("ItemId", ItemId);
    put("ItemName", ItemName);
    put("ApiUrl", ApiUrl);
    put("DeviceId", DeviceId);
    put("ServiceId", ServiceId);
    put("ParentId", ParentId);
    put("ThumbnailId", ThumbnailId);
    put("PreviewId", PreviewId);
    put("CTime", DateTimeToFixedStr(CTime));
    put("MTime", DateTimeToFixedStr(MTime));
    put("OrigTime", DateTimeToFixedStr(OrigTime));
    put("Size", QString::number(Size));
    put("FreeSpace", QString::number(FreeSpace));
    put("TotalSpace", QString::number(TotalSpace));
    put("OnLan", BoolToStr(OnLan));
    put("Online", BoolToStr(Online));
    put("DeviceVersion", DeviceVersion);
    put("ReadDateTime", DateTimeToFixedStr(ReadDateTime));
    put("Path", Path);
    return StrListValueToSaveStr(list);
}

QString TZumoItem::ItemTypeString() const {
    switch (ItemType) {
    case piDevice:
        return QStringLiteral("Device");
    case piService:
        return QStringLiteral("Service");
    case piDirectory:
        return QStringLiteral("Directory");
    case piFile:
        return QStringLiteral("File");
    default:
        return QStringLiteral("None");
    }
}

// Adds the bias from GetTimeZoneBias. DateTimeToZumoTime with AIsLocal subtracts the same bias, so
// the two undo each other.
TDateTime TZumoItem::CTime_Local() const {
    return CTime + GetTimeZoneBias();
}
TDateTime TZumoItem::MTime_Local() const {
    return MTime + GetTimeZoneBias();
}
TDateTime TZumoItem::OrigTime_Local() const {
    return OrigTime + GetTimeZoneBias();
}

bool SameZumoItem(const TZumoItem* A, const TZumoItem* B) {
    // Two nulls count as the same item, and one null never matches a real item.
    if (!A || !B)
        return !A && !B;
    return A->ItemType == B->ItemType && A->ItemId == B->ItemId && A->DeviceId == B->DeviceId &&
           A->ServiceId == B->ServiceId;
}

// Newlines keep the parts apart: ItemId "a" with DeviceId "bc" gives a different key from "ab"
// with "c", as long as no id contains a newline.
QString SameZumoItemKey(const TZumoItem& AItem) {
    return QString::number(AItem.ItemType) + u'\n' + AItem.ItemId + u'\n' + AItem.DeviceId + u'\n' +
           AItem.ServiceId;
}

bool SameItemName(const QString& A, const QString& B) {
    // The plain comparison runs first, so both names are composed only when they differ as
    // written.
    if (A.compare(B, Qt::CaseInsensitive) == 0)
        return true;
    return UnicodeCompositionStr(A).compare(UnicodeCompositionStr(B), Qt::CaseInsensitive) == 0;
}

bool SameParentItem(const TZumoItem* AParent, const TZumoItem* AItem) {
    if (!AItem)
        return false;
    // A null parent means the top level, where only devices are direct children.
    if (!AParent)
        return AItem->ItemType == piDevice;
    // The child's ParentId is matched against the parent's ItemId, on the same service and device.
    return AParent->ServiceId == AItem->ServiceId && AParent->DeviceId == AItem->DeviceId &&
           AParent->ItemId == AItem->ParentId;
}

QString DateTimeToZumoTime(TDateTime AValue, bool AIsLocal) {
    if (AIsLocal)
        AValue -= GetTimeZoneBias();
    const qint64 msecs = DateTimeToMSecs(AValue - UnixDateDelta);
    // Milliseconds are cut to whole seconds and three zeros appended: 1234567 ms gives "1234000".
    return QString::number(msecs / 1000) + QStringLiteral("000");
}

TDateTime ZumoTimeToDateTime(QStringView AText) {
    int seconds = 0;
    // Drops the last three digits: "1234000" gives 1234 seconds. A text of three characters or
    // fewer, or a prefix that is not an integer, leaves 0 seconds.
    if (AText.size() > 3 && !TryStrToInt(AText.first(AText.size() - 3), seconds))
        seconds = 0;
    return UnixDateDelta + seconds / SecsPerDay;
}

// CR, LF and Tab become backslash escapes, so the line holds no breaks. When a value contains ';',
// the whole "name=value" is quoted with inner quotes doubled: name A with value x;"y gives
// "A=x;""y".
QString StrListValueToSaveStr(const TStringListDef& AList) {
    QString line;
    for (qsizetype i = 0; i < AList.size(); ++i) {
        const QString& entry = AList.at(i);
        const QString name = TStringListDef::NameOf(entry);
        QString value = TStringListDef::ValueOf(entry);
        value.replace(u'\r', QStringLiteral("\\r"));
        value.replace(u'\n', QStringLiteral("\\n"));
        value.replace(u'\t', QStringLiteral("\\t"));
        if (i > 0)
            line += u';';
        if (value.contains(u';')) {
            value.replace(u'"', QStringLiteral("\"\""));
            line += u'"' + name + u'=' + value + u'"';
        } else {
            line += name + u'=' + value;
        }
    }
    return line;
}

namespace {

// "\r", "\n", "\t" (either letter case) back to control characters; a doubled backslash is kept
// as it stands and never starts an escape.
QString UnescapeValue(const QString& AValue) {
    // A value with no backslash is returned as it is, without building a copy.
    if (!AValue.contains(u'\\'))
        return AValue;
    QString out;
    out.reserve(AValue.size());
    const qsizetype n = AValue.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AValue[i];
        // A backslash at the very end has no next character and is copied unchanged.
        if (c == u'\\' && i + 1 < n) {
            const QChar next = AValue[i + 1];
            if (next == u'\\') {
                out += QStringLiteral("\\\\");
                ++i;
                continue;
            }
            const QChar lower = next.toLower();
            if (lower == u'r' || lower == u'n' || lower == u't') {
                out += lower == u'r' ? u'\r' : lower == u'n' ? u'\n' : u'\t';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

// The list is cleared first, so an empty line leaves it empty.
void SaveStrToStrListValue(const QString& ALine, TStringListDef& AList) {
    AList.clear();
    if (ALine.isEmpty())
        return;
    const qsizetype n = ALine.size();
    qsizetype i = 0;
    while (true) {
        QString token;
        // A token that opens with a quote reads up to the closing quote, and "" inside it becomes
        // one quote. Any text after the closing quote, up to the next ';', is added by the loop
        // below.
        if (i < n && ALine[i] == u'"') {
            ++i;
            while (i < n) {
                if (ALine[i] == u'"') {
                    if (i + 1 < n && ALine[i + 1] == u'"') {
                        token += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += ALine[i++];
            }
        }
        while (i < n && ALine[i] != u';')
            token += ALine[i++];
        // The split is at the first '=', so values may contain '='. A token with no '=' is
        // dropped, and only the value is unescaped.
        const qsizetype eq = token.indexOf(u'=');
        if (eq >= 0)
            AList.WriteString(token.left(eq), UnescapeValue(token.mid(eq + 1)));
        if (i >= n)
            break;
        ++i; // the ";"
    }
}

// 3605 gives hour 1, minute 0, second 5 and "1:00:05"; 125 gives "2:05". ASuffix is added only
// when both hours and minutes are zero.
QString SecToHourMin(int ASec, int& AHour, int& AMin, int& ASecond, const QString& ASuffix) {
    AHour = ASec / 3600;
    AMin = (ASec % 3600) / 60;
    ASecond = ASec % 60;
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    if (AHour > 0)
        return QString::number(AHour) + u':' + two(AMin) + u':' + two(ASecond);
    if (AMin > 0)
        return QString::number(AMin) + u':' + two(ASecond);
    return QString::number(ASecond) + ASuffix;
}
