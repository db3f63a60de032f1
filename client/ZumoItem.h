#pragma once
// One node of the remote tree (device, service, directory or file) as a plain value object, with
// its one-line saved string and the service's millisecond time stamps.
//
// A folder of 100,000 items holds as many of these: texts that many items have alike (the
// service, device and address of a listing, its parent's id and path, the kind) are assigned from
// one instance, so that they share one copy (QString is implicitly shared), and an empty text
// takes no memory of its own.
#include "common/DateTime.h"
#include "common/StringListDef.h"

#include <QString>
#include <cstdint>

enum TZumoItemType : std::uint8_t { piDevice, piService, piDirectory, piFile, piNone };

class TZumoItem {
public:
    TZumoItem() = default;
    // A copy of another item: every field but TypeStr and TempBool, which keep their initial
    // values.
    TZumoItem(const TZumoItem& AAssignItem);
    explicit TZumoItem(const TZumoItem* AAssignItem) : TZumoItem(*AAssignItem) {}
    // An item read from its saved string.
    explicit TZumoItem(const QString& ADataStr);
    TZumoItem& operator=(const TZumoItem&) = delete;
    ~TZumoItem() = default;

    QString DataToString() const;
    QString ItemTypeString() const;
    TDateTime CTime_Local() const;
    TDateTime MTime_Local() const;
    TDateTime OrigTime_Local() const;

    // The small fields first, packed into one word (a folder holds many items).
    TZumoItemType ItemType = piNone;
    bool OnLan = false;
    bool Online = false;
    bool TempBool = false;
    int SelectedTopIndex = 0;
    QString ItemId;
    QString ItemName;
    QString ApiUrl;
    QString DeviceId;
    QString ServiceId;
    QString ParentId;
    QString ThumbnailId;
    QString PreviewId;
    QString TypeStr;
    TDateTime CTime = 0;
    TDateTime MTime = 0;
    TDateTime OrigTime = 0;
    qint64 Size = 0;
    qint64 FreeSpace = 0;
    qint64 TotalSpace = 0;
    QString DeviceVersion;
    TDateTime ReadDateTime = 0;
    QString Path;
    QString DownloadPath;
    QString SelectedItemName;
};

// Same node: both null, or the same kind with equal ItemId, DeviceId and ServiceId.
bool SameZumoItem(const TZumoItem* A, const TZumoItem* B);
// A text that two items share exactly when they are the same node (SameZumoItem), for hashing.
QString SameZumoItemKey(const TZumoItem& AItem);
// AItem is a direct child of AParent (a device when AParent is null).
bool SameParentItem(const TZumoItem* AParent, const TZumoItem* AItem);
// Two names of items in one folder name the same item: equal after composing both (names from
// the service are composed, local ones may not be) and folding letter case across Unicode
// (simple folding: "ß" stays apart from "SS"). Every check for an item of the same name uses it.
bool SameItemName(const QString& A, const QString& B);

// The service's time text: decimal milliseconds since 1970-01-01 00:00 UTC.
QString DateTimeToZumoTime(TDateTime AValue, bool AIsLocal);
TDateTime ZumoTimeToDateTime(QStringView AText);

// A name=value list as one line and back (the saved-string form).
QString StrListValueToSaveStr(const TStringListDef& AList);
void SaveStrToStrListValue(const QString& ALine, TStringListDef& AList);

// "1:00:05", "2:05" or "7" + ASuffix; the parts go to the out parameters.
QString SecToHourMin(int ASec, int& AHour, int& AMin, int& ASecond, const QString& ASuffix);
