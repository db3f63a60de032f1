#pragma once
// Typed reads of one key of the per-user "registry": on this platform an optional ini file in the
// user's config folder whose sections are key paths (e.g. [Software\Zumodock\zdfs]). A value is a
// string unless written "dword:XXXXXXXX" (a 32-bit number, hex) or "hex:xx,xx,..." (binary);
// "hex(2):..." marks an expandable string. A missing file, key or value, or one of another type,
// gives the default.
#include "common/DateTime.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TIniFile;

enum class TRegDataType { rdString, rdExpandString, rdInteger, rdBinary, rdUnknown };

class TRegistryDef {
public:
    // The default file: "zumo-registry.ini" in the user's config folder.
    static QString DefaultFileName();

    explicit TRegistryDef(const QString& AFileName = DefaultFileName());
    ~TRegistryDef();

    TRegistryDef* This() { return this; }
    // Selects the key whose values the reads and writes use; false when it does not exist and
    // ACanCreate is false.
    bool OpenKey(const QString& AKey, bool ACanCreate);
    void CloseKey();

    bool ValueCheck(const QString& AKeyName, TRegDataType AType) const;
    QString ReadString(const QString& AKeyName, const QString& ADefaultValue) const;
    int ReadInteger(const QString& AKeyName, int ADefaultValue) const;
    bool ReadBool(const QString& AKeyName, bool ADefaultValue) const;
    double ReadFloat(const QString& AKeyName, double ADefaultValue) const;
    TDateTime ReadDateTime(const QString& AKeyName, TDateTime ADefaultValue) const;

    void WriteString(const QString& AKeyName, const QString& AValue);
    void WriteInteger(const QString& AKeyName, int AValue);
    void WriteFloat(const QString& AKeyName, double AValue);
    bool UpdateFile();

private:
    TRegDataType TypeOf(const QString& ARaw) const;
    QString Raw(const QString& AKeyName) const;
    QByteArray Binary(const QString& AKeyName) const;

    std::unique_ptr<TIniFile> FIni;
    QString FKey;
    bool FOpen = false;
};
