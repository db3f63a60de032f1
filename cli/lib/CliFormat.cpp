/*
 * Turns items into the command line's text: the kind word, the remote path, local times,
 * fixed-width `ls -l` lines, the labelled fields of `info`, and a JSON object. Service times are
 * UTC TDateTime values, and a value of zero or less counts as no time at all. Text output shifts
 * times by the zone's bias and prints them to the minute. JSON output keeps UTC in ISO 8601, or
 * null when there is no time.
 */
#include "cli/lib/CliFormat.h"

#include "common/SizeFormat.h"

namespace {

// Zero or negative means the service gave no time: "-" in text, null in JSON.
bool HasTime(TDateTime AUtc) {
    return AUtc > 0;
}

QString IsoTime(TDateTime AUtc) {
    return DateTimeToQDateTime(AUtc).toString(Qt::ISODate);
}

// The service's times are UTC; shown as the program shows them, with the zone's offset added.
TDateTime ToLocal(TDateTime AUtc) {
    return AUtc + GetTimeZoneBias();
}

} // namespace

// Any type not listed here gives "none".
QString CliItemKind(const TZumoItem& AItem) {
    switch (AItem.ItemType) {
    case piDevice:
        return QStringLiteral("device");
    case piService:
        return QStringLiteral("service");
    case piDirectory:
        return QStringLiteral("directory");
    case piFile:
        return QStringLiteral("file");
    default:
        return QStringLiteral("none");
    }
}

// Devices sit directly under "/". Other items join their Path and name, e.g. Path "d/s" and name
// "x" give "/d/s/x", so Path carries no slash at either end.
QString CliPathOf(const TZumoItem& AItem) {
    if (AItem.ItemType == piDevice)
        return u'/' + AItem.ItemName;
    return u'/' + AItem.Path + u'/' + AItem.ItemName;
}

QString CliLocalTime(TDateTime AUtc) {
    if (!HasTime(AUtc))
        return QStringLiteral("-");
    return DateTimeToQDateTime(ToLocal(AUtc)).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The kind is left-justified in 9 columns (negative width), and the size is right-aligned in 10.
// The time takes 16 columns, the length of "yyyy-MM-dd HH:mm", so "-" is right-aligned too. The
// name comes last, unpadded, so the columns line up.
QString CliLongLine(const TZumoItem& AItem) {
    return QStringLiteral("%1  %2  %3  %4")
        .arg(CliItemKind(AItem), -9)
        .arg(KByte(AItem.Size, true, true, false), 10)
        .arg(CliLocalTime(AItem.MTime), 16)
        .arg(AItem.ItemName);
}

QJsonObject CliItemJson(const TZumoItem& AItem) {
    QJsonObject object{{QStringLiteral("name"), AItem.ItemName},
                       {QStringLiteral("type"), CliItemKind(AItem)},
                       {QStringLiteral("id"), AItem.ItemId},
                       {QStringLiteral("path"), CliPathOf(AItem)},
                       {QStringLiteral("size"), AItem.Size}};
    // ctime and mtime become ISO strings in UTC, or JSON null when absent.
    for (const auto& [key, value] : {std::pair{"ctime", AItem.CTime}, {"mtime", AItem.MTime}})
        object.insert(QLatin1String(key),
                      HasTime(value) ? QJsonValue(IsoTime(value)) : QJsonValue());
    // Devices add online state and version; services add free and total space as raw numbers, not
    // formatted sizes.
    if (AItem.ItemType == piDevice) {
        object.insert(QStringLiteral("online"), AItem.Online);
        object.insert(QStringLiteral("version"), AItem.DeviceVersion);
    }
    if (AItem.ItemType == piService) {
        object.insert(QStringLiteral("free"), AItem.FreeSpace);
        object.insert(QStringLiteral("total"), AItem.TotalSpace);
    }
    return object;
}

// Name, type, path and id come first for every item. Directories, files and other kinds take the
// default branch: size both formatted and in bytes, plus local times.
QList<QPair<QString, QString>> CliInfoFields(const TZumoItem& AItem) {
    QList<QPair<QString, QString>> fields{{QStringLiteral("Name"), AItem.ItemName},
                                          {QStringLiteral("Type"), CliItemKind(AItem)},
                                          {QStringLiteral("Path"), CliPathOf(AItem)},
                                          {QStringLiteral("Id"), AItem.ItemId}};
    switch (AItem.ItemType) {
    case piDevice:
        fields << qMakePair(QStringLiteral("Online"),
                            AItem.Online ? QStringLiteral("yes") : QStringLiteral("no"))
               << qMakePair(QStringLiteral("Version"), AItem.DeviceVersion);
        break;
    case piService:
        fields << qMakePair(QStringLiteral("Free"), KByte(AItem.FreeSpace, true, true, false))
               << qMakePair(QStringLiteral("Total"), KByte(AItem.TotalSpace, true, true, false));
        break;
    default:
        fields << qMakePair(QStringLiteral("Size"), QStringLiteral("%1 (%2 bytes)")
                                                        .arg(KByte(AItem.Size, true, true, false))
                                                        .arg(AItem.Size))
               << qMakePair(QStringLiteral("Modified"), CliLocalTime(AItem.MTime))
               << qMakePair(QStringLiteral("Created"), CliLocalTime(AItem.CTime));
        // Thumbnail and preview lines appear only when the item has those ids.
        if (!AItem.ThumbnailId.isEmpty())
            fields << qMakePair(QStringLiteral("Thumbnail"), AItem.ThumbnailId);
        if (!AItem.PreviewId.isEmpty())
            fields << qMakePair(QStringLiteral("Preview"), AItem.PreviewId);
        break;
    }
    return fields;
}
