// Shared by the benchmarks that run the main window: a private home, settings of the installed
// program signed in to the benchmark service, waiting in the event loop, medians, tree nodes.
#pragma once

#include "TreePath.h"
#include "client/ZumoFileSystem4.h"
#include "ui/ExplorerForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

// Points HOME and the XDG folders into AHome, before the application object exists.
inline void UsePrivateHome(const QTemporaryDir& AHome) {
    for (const char* folder : {"config", "cache", "data", "runtime"})
        QDir().mkpath(AHome.filePath(QLatin1String(folder)));
    QFile::setPermissions(AHome.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", AHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", AHome.filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", AHome.filePath("cache").toUtf8());
    qputenv("XDG_DATA_HOME", AHome.filePath("data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", AHome.filePath("runtime").toUtf8());
}

// Writes the installed program's settings for ZUMO_BENCH_HOST and ZUMO_BENCH_CA with AExtra
// lines, signed in to the demo account by a token, so that the window signs in as at any later
// start. Returns false when the service refuses the sign-in.
inline bool WriteSignedInSettings(const QTemporaryDir& AHome, const QString& AExtra) {
    const QString ini = AHome.filePath("config/Zumoviewer4/zumoviewer.ini");
    QDir().mkpath(QFileInfo(ini).path());
    const auto write = [&](const QString& AToken) {
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        file.write(QString("[Network]\nDefaultHost=%1\nCAFile=%2\n%3"
                           "[ExtOptions]\nSigninStartup=0\n[Signin]\nType=2\nValtoken=%4\n")
                       .arg(qEnvironmentVariable("ZUMO_BENCH_HOST"),
                            qEnvironmentVariable("ZUMO_BENCH_CA"), AExtra, AToken)
                       .toUtf8());
    };
    write(QString());
    TZumoFileSystem4 client(ini);
    if (!client.SignIn(QStringLiteral("demo@zumo.test"), QStringLiteral("zumo-demo")))
        return false;
    write(client.Valtoken());
    return true;
}

inline qint64 Median(std::vector<qint64> AValues) {
    std::sort(AValues.begin(), AValues.end());
    return AValues.empty() ? -1 : AValues[AValues.size() / 2];
}

// Runs events until the condition holds, sleeping in the event loop between them.
inline bool Until(const std::function<bool()>& ACondition, int AMsecs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!ACondition()) {
        if (clock.elapsed() > AMsecs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Signs the window in with the kept token (the service is asked beside the GUI thread); true
// when it is signed in.
inline bool SignIn(TExplorerForm& AForm) {
    AForm.findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    return Until([&] { return !AForm.CommandRunning(); }) && AForm.ZumoFileSystem()->Enabled();
}

// A read in the window is over when no reading thread is left and the busy cursor is gone.
inline bool Idle(TExplorerForm& AForm) {
    return Until([&] {
        return AForm.ZumoFileSystem()->ReadThreads().Count() == 0 &&
               !QGuiApplication::overrideCursor();
    });
}

inline QStandardItem* Node(TExplorerForm& AForm, const QStringList& APath) {
    auto* tree = AForm.findChild<QTreeView*>(QStringLiteral("DirTreeView"));
    return FindTreeNode(qobject_cast<QStandardItemModel*>(tree->model()), APath);
}

// Selects the folder's node in the tree, as a user clicking it, and waits for its read.
inline bool Open(TExplorerForm& AForm, const QStringList& APath) {
    QStandardItem* node = Node(AForm, APath);
    if (!node)
        return false;
    AForm.findChild<QTreeView*>(QStringLiteral("DirTreeView"))->setCurrentIndex(node->index());
    return Idle(AForm);
}

} // namespace bench
