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

} // namespace

QString ClipFolderName(const QDateTime& ALocalTime) {
    return MD5String(ALocalTime.toString(QStringLiteral("yyyyMMddhhmmsszzz"))) +
           QStringLiteral(".clip");
}

QString ClipLinkName(const QString& ALastName, int ACount) {
    QString name = ALastName;
    if (ACount > 1)
        name += QStringLiteral(" (+%1)").arg(ACount - 1);
    return name + QStringLiteral(" download from zumo.desktop");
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
