#pragma once
// An ordered list of "name=value" lines with typed reads that fall back to a default and typed
// writes. Names match without regard to letter case; the first line of a name counts. Writing an
// empty string removes the entry.
#include "common/DateTime.h"

#include <QString>
#include <QStringList>

class TStringListDef : public QStringList {
public:
    using QStringList::QStringList;

    // Index of the first line named AKey, or -1.
    qsizetype IndexOfName(const QString& AKey) const;
    static QString NameOf(const QString& ALine);
    static QString ValueOf(const QString& ALine);

    QString ReadString(const QString& AKey, const QString& ADefault) const;
    int ReadInteger(const QString& AKey, int ADefault) const;
    bool ReadBool(const QString& AKey, bool ADefault) const;
    TDateTime ReadDateTime(const QString& AKey, TDateTime ADefault) const;

    void WriteString(const QString& AKey, const QString& AValue);
    void WriteInteger(const QString& AKey, int AValue);
    void WriteBool(const QString& AKey, bool AValue);
    void WriteDateTime(const QString& AKey, TDateTime AValue);

    bool KeyExists(const QString& AKey) const { return IndexOfName(AKey) >= 0; }
    bool NameExists(const QString& AKey) const { return KeyExists(AKey); }
    QString StringsFromIndexDef(int I, const QString& ADefault) const;
};
