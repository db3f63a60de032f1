// Opening documents, folders and programs through the desktop, and showing a file in the file
// manager.
#include "common/desktop/DesktopOpen.h"

#include "common/ShellOps.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// Web and mail addresses go to the desktop as they are; anything else is a local path.
QUrl UrlForDocument(const QString& AFileName) {
    if (!AFileName.startsWith(u'/')) {
        const QUrl url(AFileName, QUrl::StrictMode);
        if (url.isValid() && url.scheme().size() > 1)
            return url;
    }
    return QUrl::fromLocalFile(QFileInfo(AFileName).absoluteFilePath());
}

} // namespace

bool ShellExec(const QString& AFileName, const QString& AParameter, bool AInThread) {
    if (AInThread) {
        auto* thread = new TShellExecuteThread;
        thread->SetFileName(AFileName);
        thread->SetParameter(AParameter);
        thread->start();
        return true;
    }
    if (AFileName.isEmpty())
        return false;
    if (!AParameter.isEmpty())
        return QProcess::startDetached(AFileName, SplitArgumentString(AParameter));
    return QDesktopServices::openUrl(UrlForDocument(AFileName));
}

void ShowInFileManager(const QString& APath) {
    const QFileInfo info(APath);
    const QString folder = info.absolutePath();
    const auto openFolder = [folder] { ShellExec(folder, QString(), true); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    // Asynchronous: a file manager that is slow to start must not hold the window up.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder](QDBusPendingCallWatcher* AWatcher) {
                         if (AWatcher->isError())
                             openFolder();
                         AWatcher->deleteLater();
                     });
}

TShellExecuteThread::TShellExecuteThread() {
    // Deleted by the application's event loop once run() is over, whoever started it.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TShellExecuteThread::run() {
    ShellExec(FExecFile, FParam, false);
}
