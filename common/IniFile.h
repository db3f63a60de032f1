#pragma once
// The program's one ini reader and writer: settings, cache-info, language and transfer-continue
// files. Sections and keys match without regard to letter case; sections and keys it does not
// touch are written back as they were. The file is read once when the object is made; writes
// collect in memory and reach the disk in UpdateFile() (also run by the destructor), replacing
// the file in one rename so a crash never leaves half a file.
#include <QString>
#include <QStringList>
#include <memory>

class TIniFile {
public:
    explicit TIniFile(const QString& AFileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // False when the file exists but could not be read or parsed.
    bool LoadOk() const { return FLoadOk; }

    QString ReadString(const QString& ASection, const QString& AIdent,
                       const QString& ADefault) const;
    // Decimal 32-bit integer; the default when missing or not a number.
    int ReadInteger(const QString& ASection, const QString& AIdent, int ADefault) const;
    qint64 ReadInt64(const QString& ASection, const QString& AIdent, qint64 ADefault) const;
    // Read as an integer: non-zero is true.
    bool ReadBool(const QString& ASection, const QString& AIdent, bool ADefault) const;
    // Decimal fraction, with "." or the locale's decimal separator.
    double ReadFloat(const QString& ASection, const QString& AIdent, double ADefault) const;

    void WriteString(const QString& ASection, const QString& AIdent, const QString& AValue);
    void WriteInteger(const QString& ASection, const QString& AIdent, qint64 AValue);
    // Written "1" / "0".
    void WriteBool(const QString& ASection, const QString& AIdent, bool AValue);
    void WriteFloat(const QString& ASection, const QString& AIdent, double AValue);

    bool SectionExists(const QString& ASection) const;
    bool ValueExists(const QString& ASection, const QString& AIdent) const;
    // Key names of a section, in file order.
    QStringList ReadSection(const QString& ASection) const;
    // "name=value" lines of a section, in file order.
    QStringList ReadSectionValues(const QString& ASection) const;
    QStringList ReadSections() const;
    void EraseSection(const QString& ASection);
    void DeleteKey(const QString& ASection, const QString& AIdent);

    // Writes pending changes; false when the file could not be written. The file is private to
    // the user (0600).
    bool UpdateFile();

private:
    struct Impl;
    QString FFileName;
    std::unique_ptr<Impl> FImpl;
    bool FLoadOk = true;
    bool FDirty = false;
};
