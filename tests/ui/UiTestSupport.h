#pragma once
// A private home, config, cache and runtime folder per test, set before the window or the client
// looks at any of them; and main windows made as the program makes them, with an executable path
// inside the test's folder (its name chooses installed or portable mode).
#include "TestSupport.h"
#include "ZumoServerProcess.h"
#include "ui/ExplorerForm.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zumotest {

// Writes a file, making its folder.
void WriteTextFile(const QString& APath, const QByteArray& AText);
QByteArray ReadTextFile(const QString& APath);

class UiTest : public ::testing::Test {
protected:
    UiTest();
    ~UiTest() override;

    QString Path(const QString& ARelative) const { return FDir.filePath(ARelative); }
    // An installed program's executable ("zumoviewer") and its settings file.
    QString InstalledExe() const { return Path(QStringLiteral("bin/zumoviewer")); }
    QString InstalledIni() const;
    // A portable copy: any other name; its settings lie beside it.
    QString PortableExe() const { return Path(QStringLiteral("portable/zumo-portable")); }
    QString PortableIni() const { return Path(QStringLiteral("portable/zumo-portable.ini")); }
    QString CacheBase() const;

    // A window of the installed program. Unless the settings file says otherwise, it does not
    // sign in when shown.
    std::unique_ptr<TExplorerForm> NewForm(const QStringList& AArguments = {});
    std::unique_ptr<TExplorerForm> NewForm(const QString& AExe, const QStringList& AArguments);
    // Shows the window and waits until it is on the screen.
    static void ShowForm(TExplorerForm& AForm);
    // Closes the window; true when it closed.
    static bool CloseForm(TExplorerForm& AForm);

    template <typename T> static T* Child(const QObject& AParent, const char* AName) {
        T* child = AParent.findChild<T*>(QLatin1String(AName));
        EXPECT_NE(child, nullptr) << AName;
        return child;
    }

private:
    QTemporaryDir FDir;
};

// A UiTest with one demo zumoserver for the whole suite.
class UiServerTest : public UiTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static ZumoServerProcess& Server() { return *server_; }

    static ZumoServerProcess* server_;
};

} // namespace zumotest
