// The clipboard's file list: text/uri-list, which every file manager reads, plus the GNOME
// form that Files and its relatives paste from.
#include "common/desktop/DesktopClipboard.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

namespace {

const QString GnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// The clipboard exists only in a GUI application and only on its GUI thread.
QClipboard* GuiClipboard() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

void AppendLocalFiles(const QList<QUrl>& AUrls, QStringList& AList) {
    for (const QUrl& url : AUrls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            AList << url.toLocalFile();
}

// "copy" or "cut" on the first line, then one URL per line.
QList<QUrl> GnomeUrls(const QByteArray& AData) {
    QList<QUrl> urls;
    const QList<QByteArray> lines = AData.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty())
            urls << QUrl::fromEncoded(line);
    }
    return urls;
}

} // namespace

QMimeData* FileListMimeData(const QStringList& AFileNames) {
    QList<QUrl> urls;
    QByteArray gnome = QByteArrayLiteral("copy");
    for (const QString& name : AFileNames) {
        urls << QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
        gnome += '\n' + urls.constLast().toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(GnomeCopiedFiles, gnome);
    return data;
}

QStringList FileListPaths(const QMimeData* AData) {
    QStringList paths;
    if (!AData)
        return paths;
    if (AData->hasUrls())
        AppendLocalFiles(AData->urls(), paths);
    else if (AData->hasFormat(GnomeCopiedFiles))
        AppendLocalFiles(GnomeUrls(AData->data(GnomeCopiedFiles)), paths);
    return paths;
}

bool CopyFileToClipbord(const QString& AFileName) {
    QClipboard* clipboard = GuiClipboard();
    if (!clipboard || AFileName.isEmpty() || !QFileInfo::exists(AFileName))
        return false;
    clipboard->setMimeData(FileListMimeData({AFileName}));
    return true;
}

bool GetFilesFromClipbord(QStringList& AList) {
    QClipboard* clipboard = GuiClipboard();
    AList = FileListPaths(clipboard ? clipboard->mimeData() : nullptr);
    return !AList.isEmpty();
}
