#pragma once
// How items look on the command line: the kind, times, the remote path, `ls -l` lines, the
// `info` fields and their JSON form.
#include "client/ZumoItem.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// "device", "service", "directory", "file".
QString CliItemKind(const TZumoItem& AItem);
// The remote path that names the item, "/DEVICE/SERVICE/...".
QString CliPathOf(const TZumoItem& AItem);
// A service time as local "yyyy-MM-dd HH:mm", "-" when there is none.
QString CliLocalTime(TDateTime AUtc);
// One `ls -l` line: kind, size, local modification time, name.
QString CliLongLine(const TZumoItem& AItem);
// The item as a JSON object (times in ISO 8601, UTC).
QJsonObject CliItemJson(const TZumoItem& AItem);
// Label and value of each field `info` shows.
QList<QPair<QString, QString>> CliInfoFields(const TZumoItem& AItem);
