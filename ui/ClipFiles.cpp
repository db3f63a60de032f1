#include "ui/ClipFiles.h"

#include "client/Md5Id.h"
#include "common/FileUtils.h"
#include "common/FileUtilsNative.h"
#include "common/ShellOps.h"
#include "transfer/ZumoLocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kCutName = QStringLiteral("filecut");
const QString kCopyName = QStringLiteral("filecopy");
// Longest file name the local file systems take, in bytes.
constexpr qsizetype kMaxNameBytes = 255;

// A name from the service as one plain file name part: separators and control characters become
// "_", and so do leading dots (no hidden file, no "." or "..").
QString PlainNamePart(const QString& AName) {
    QString name = AName;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        if (u == u'/' || u < 0x20 || (u >= 0x7f && u < 0xa0))
            c = u'_';
    }
    for (qsizetype i = 0; i < name.size() && name[i] == u'.'; ++i)
        name[i] = u'_';
    return name;
}

// Cuts AName, whole characters at a time, until it and ASuffix fit in one file name.
QString FitName(QString AName, const QString& ASuffix) {
    const qsizetype room = kMaxNameBytes - ASuffix.toUtf8().size();
    while (!AName.isEmpty() && AName.toUtf8().size() > room)
        AName.chop(AName.size() > 1 && AName.back().isLowSurrogate() ? 2 : 1);
    return AName + ASuffix;
}

} // namespace

QString ClipFolderName(const QDateTime& ALocalTime) {
    return MD5String(ALocalTime.toString(QStringLiteral("yyyyMMddhhmmsszzz"))) +
           QStringLiteral(".clip");
}

QString ClipLinkName(const QString& ALastName, int ACount) {
    QString suffix;
    if (ACount > 1)
        suffix = QStringLiteral(" (+%1)").arg(ACount - 1);
    return FitName(PlainNamePart(ALastName),
                   suffix + QStringLiteral(" download from zumo.desktop"));
}

bool CreateClipFiles(const QString& ACacheDirectory, const QDateTime& ANow, bool ACut,
                     const TZumoItemList& AItems, const QString& AExecutable, TClipFiles& AFiles) {
    AFiles = {};
    if (AItems.empty() || ACacheDirectory.isEmpty())
        return false;
    const QString folder = QDir(ACacheDirectory).filePath(ClipFolderName(ANow));
    if (!QDir().mkpath(folder))
        return false;
    QString lines;
    for (const auto& item : AItems)
        lines += item->DataToString() + u'\n';
    const QString listFile = folder + u'/' + (ACut ? kCutName : kCopyName);
    const QString linkFile = folder + u'/' + ClipLinkName(AItems.back()->ItemName, AItems.Count());
    // The list is 8-bit text (UTF-8); the launcher's argument is quoted when it holds a blank.
    if (!fileutils_native::WriteFileReplacing(listFile, lines.toUtf8(), 0600) ||
        !CreateLinkFile(linkFile, AExecutable, JoinArgumentString({listFile}))) {
        ForceDeleteDirectory(folder, false);
        return false;
    }
    AFiles = {folder, listFile, linkFile};
    return true;
}

QString ListFileOfLink(const QString& ALinkFile, const QString& ACacheDirectory) {
    QString target;
    QString arguments;
    if (!GetLinkFileData(ALinkFile, target, arguments))
        return {};
    const QStringList args = SplitArgumentString(arguments);
    if (args.size() != 1 || !QFileInfo(args.constFirst()).isFile() ||
        !zumotransfer::LiesInside(ACacheDirectory, args.constFirst()))
        return {};
    return args.constFirst();
}

bool IsCutListFile(const QString& AListFile) {
    return QFileInfo(AListFile).fileName().compare(kCutName, Qt::CaseInsensitive) == 0;
}

bool ReadListFile(const QString& AListFile, TZumoItemList& AItems) {
    // Written as 8-bit text, UTF-8 here.
    QString text;
    if (!String_LoadFromFile(AListFile, text, true))
        return false;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        auto item = std::make_unique<TZumoItem>(line);
        if ((item->ItemType == piFile || item->ItemType == piDirectory) && !item->ItemId.isEmpty())
            AItems.Add(std::move(item));
    }
    return true;
}
