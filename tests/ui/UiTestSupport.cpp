/*
 * Gives each test private home, config, cache, data and runtime folders inside its own temporary
 * directory. The environment variables are set in the fixture's constructor, before any window or
 * client reads them. Windows are built with a settings file that turns off sign-in at startup
 * unless a test has already set it. One demo server runs for the whole suite and is shared by
 * every test in it. The destructor fails a test that left scripted dialog actions unused.
 */
#include "UiTestSupport.h"

#include "ModalDriver.h"
#include "common/IniFile.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/LanguageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWindow>

namespace zumotest {

void WriteTextFile(const QString& APath, const QByteArray& AText) {
    // Creating the parent folder first lets tests write into folders that do not exist yet;
    // Truncate replaces any earlier content.
    QDir().mkpath(QFileInfo(APath).path());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << APath.toStdString();
    file.write(AText);
}

QByteArray ReadTextFile(const QString& APath) {
    QFile file(APath);
    // A missing or unreadable file reads as an empty array, so comparisons with it simply fail.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

UiTest::UiTest() {
    for (const char* folder : {"home", "config", "cache", "data", "runtime"})
        QDir().mkpath(Path(QLatin1String(folder)));
    // The XDG base directory rules expect the runtime folder to be accessible only by its owner.
    QFile::setPermissions(Path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", Path(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", Path(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", Path(QStringLiteral("runtime")).toUtf8());
    // No language file unless a test writes this one.
    SetDefaultLanguageFileName(Path(QStringLiteral("bin/zumoviewer.lng")));
    SetApplicationMainForm(nullptr);
}

UiTest::~UiTest() {
    EXPECT_EQ(PendingModalActions(), 0) << "an expected dialog never opened";
    // Leftover actions are dropped so they cannot answer a dialog in the next test.
    DropPendingModalActions();
    SetApplicationMainForm(nullptr);
    SetDefaultLanguageFileName(QString());
}

QString UiTest::InstalledIni() const {
    return Path(QStringLiteral("config/Zumoviewer4/zumoviewer.ini"));
}

QString UiTest::CacheBase() const {
    return Path(QStringLiteral("cache/Zumoviewer4Temp"));
}

std::unique_ptr<TExplorerForm> UiTest::NewForm(const QStringList& AArguments) {
    return NewForm(InstalledExe(), AArguments);
}

std::unique_ptr<TExplorerForm> UiTest::NewForm(const QString& AExe, const QStringList& AArguments) {
    const QFileInfo exe(AExe);
    // The installed program keeps its settings under its own name in the config folder.
    const QString ini =
        exe.fileName().compare(QLatin1String("zumoviewer"), Qt::CaseInsensitive) == 0
            ? Path(QStringLiteral("config/Zumoviewer4/")) + exe.completeBaseName() +
                  QStringLiteral(".ini")
            : exe.path() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
    QDir().mkpath(QFileInfo(ini).path());
    {
        TIniFile settings(ini);
        // A value that a test has already written is left alone, so a test can still ask for
        // sign-in at startup.
        if (!settings.ValueExists(QStringLiteral("ExtOptions"), QStringLiteral("SigninStartup"))) {
            settings.WriteString(QStringLiteral("ExtOptions"), QStringLiteral("SigninStartup"),
                                 QStringLiteral("0"));
        }
    }
    return std::make_unique<TExplorerForm>(AExe, AArguments);
}

void UiTest::ShowForm(TExplorerForm& AForm) {
    AForm.show();
    EXPECT_TRUE(waitFor([&] {
        // Being visible is not enough; the wait also requires the platform window to be exposed
        // before it is used.
        return AForm.isVisible() && AForm.windowHandle() && AForm.windowHandle()->isExposed();
    }));
}

bool UiTest::CloseForm(TExplorerForm& AForm) {
    return AForm.close();
}

ZumoServerProcess* UiServerTest::server_ = nullptr;

void UiServerTest::SetUpTestSuite() {
    // Created once per suite and deleted in TearDownTestSuite, so every test shares this server's
    // state, including its fault settings.
    server_ = new ZumoServerProcess({.demo = true});
    ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
}

void UiServerTest::TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
}

} // namespace zumotest
