/*
 * Keeps the transfer-continue file of the signed-in account: writes one ini section per followed
 * copy, reads the sections back in index order, and deletes the file. TransferContinueFileName is
 * the shared entry point, and its empty result for a signed-out file system makes every other
 * function do nothing. Reading walks "Transfer0", "Transfer1" and so on and stops at the first
 * incomplete section, so a writer must number its entries from 0 without gaps for all of them to
 * come back.
 */
#include "transfer/ZumoTransferContinue.h"

#include "client/Md5Id.h"
#include "client/ZumoFileSystem4.h"
#include "common/IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace {
// For example, 3 gives "Transfer3".
QString SectionName(int AIndex) {
    return QStringLiteral("Transfer") + QString::number(AIndex);
}
} // namespace

QString TransferContinueFileName(const TZumoFileSystem4& AZumoFs) {
    // Signed out gives an empty name, which the writer, the reader and the deleter each take as
    // "no file".
    if (!AZumoFs.Enabled())
        return QString();
    QString dir = AZumoFs.ApplicationDirectory();
    // The separator is added only when the directory lacks one, so the result never holds a
    // doubled "/".
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + MD5String(AZumoFs.Email(), false) + QStringLiteral(".transfer");
}

bool WriteTransferContinueEntry(const QString& AFileName, int AIndex, const TZumoItem& ASrcItem,
                                const TZumoItem& ADestItem, const QString& AProgressId,
                                bool AMove) {
    if (AFileName.isEmpty())
        return false;
    // The file is opened again for each record; other sections read from it are written back
    // unchanged. The result is whatever UpdateFile reports.
    TIniFile ini(AFileName);
    const QString section = SectionName(AIndex);
    ini.WriteString(section, QStringLiteral("SrcItem"), ASrcItem.DataToString());
    ini.WriteString(section, QStringLiteral("DestItem"), ADestItem.DataToString());
    ini.WriteString(section, QStringLiteral("ProgressId"), AProgressId);
    ini.WriteBool(section, QStringLiteral("Move"), AMove);
    return ini.UpdateFile();
}

std::vector<TZumoTransferContinueEntry> ReadTransferContinueFile(const QString& AFileName) {
    std::vector<TZumoTransferContinueEntry> entries;
    // A missing file gives an empty list rather than an error.
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return entries;
    const TIniFile ini(AFileName);
    for (int i = 0;; ++i) {
        const QString section = SectionName(i);
        TZumoTransferContinueEntry entry{
            TZumoItem(ini.ReadString(section, QStringLiteral("SrcItem"), QString())),
            TZumoItem(ini.ReadString(section, QStringLiteral("DestItem"), QString())),
            ini.ReadString(section, QStringLiteral("ProgressId"), QString()),
            ini.ReadBool(section, QStringLiteral("Move"), false)};
        // A section that is absent reads as empty strings and ends the walk. With Transfer0,
        // Transfer1 and Transfer3 present, only the first two are returned.
        if (entry.ProgressId.isEmpty() || entry.SrcItem.ItemId.isEmpty() ||
            entry.DestItem.ItemId.isEmpty())
            break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool DeleteTransferContinueFile(const TZumoFileSystem4& AZumoFs) {
    const QString file = TransferContinueFileName(AZumoFs);
    if (file.isEmpty())
        return false;
    // True when the file was absent or is now removed. False only when removal fails or the user
    // is signed out.
    return !QFileInfo::exists(file) || QFile::remove(file);
}
