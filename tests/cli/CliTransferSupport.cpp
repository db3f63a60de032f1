/*
 * Implements the CliTransfer helpers on top of CliFixture. SetUp signs in and makes a remote
 * folder named after the running test, and Remote and Local build the paths the tests hand to
 * zumo. Stored and ContentLines first turn a remote path into its id through `zumo info --json`,
 * then look that id up in the service's data folder or in its request log. AppendIni appends raw
 * text to the settings file that later runs read.
 */
#include "CliTransferSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace zumotest {

const QString CliTransfer::kDisk = "/Home Dock/Main Disk";
const QString CliTransfer::kBackup = "/Home Dock/USB Backup";

void CliTransfer::SetUp() {
    CliFixture::SetUp();
    // Appended raw: StreamCache=0 falls under whatever section the file ends with, and [Download]
    // then starts a section of its own.
    AppendIni("StreamCache=0\n[Download]\nMoveTrash=0\n");
    Login();
    // The folder is named after the test, so a second SetUp for the same test name against the
    // same service data would fail here with "exists already".
    const CliResult made = Run({"mkdir", Remote()});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
}

QString CliTransfer::Remote(const QString& ARelative) const {
    // Remote() with no argument is the test's folder itself.
    const QString folder =
        kDisk + '/' + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return ARelative.isEmpty() ? folder : folder + '/' + ARelative;
}

QString CliTransfer::Local(const QString& ARelative) const {
    return dir_.filePath("local/" + ARelative);
}

void CliTransfer::AppendIni(const QString& AText) {
    QFile file(Ini());
    // ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(AText.toUtf8());
}

QString CliTransfer::RemoteId(const QString& ARemotePath) {
    const CliResult info = Run({"info", "--json", ARemotePath});
    EXPECT_EQ(info.code, 0) << ARemotePath.toStdString() << ": " << info.err.toStdString();
    // For an unknown path the EXPECT fails and the id comes back empty.
    return QJsonDocument::fromJson(info.out.toUtf8()).object()["id"].toString();
}

QByteArray CliTransfer::Stored(const QString& ARemotePath) {
    const QString id = RemoteId(ARemotePath);
    // Bodies lie in the service's data folder as blobs/<service>/<id>; ids are unique.
    QDirIterator services(server_->dataDir() + "/blobs", QDir::Dirs | QDir::NoDotAndDotDot);
    // An empty id skips the search and ends in the failure below.
    while (!id.isEmpty() && services.hasNext()) {
        QFile body(services.next() + '/' + id);
        if (body.open(QIODevice::ReadOnly))
            return body.readAll();
    }
    ADD_FAILURE() << "no stored body for " << ARemotePath.toStdString();
    return {};
}

QStringList CliTransfer::RemoteNames(const QString& ARemotePath) {
    const CliResult r = Run({"ls", "-a", ARemotePath});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return Lines(r.out);
}

QStringList CliTransfer::ContentLines(const QString& ARemotePath, const QString& AMethod) {
    const QString id = RemoteId(ARemotePath);
    // A request of our own marks the end of what the service has logged so far.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The method does not exist on the service; only the request's appearance in the log matters.
    server_->get("/svc/api/noSuchMethod?marker=" + marker);
    EXPECT_TRUE(waitFor([&] { return server_->logText().contains(marker); }));
    QStringList lines;
    // A line counts when it has the method as a separate word, a /files/ path, and the id followed
    // by a space, so an id that is the prefix of another never matches.
    for (const QString& line : server_->logText().split('\n'))
        if (line.contains(' ' + AMethod + ' ') && line.contains("/files/") &&
            line.contains('/' + id + ' '))
            lines << line;
    return lines;
}

QStringList CliTransfer::TempFiles(const QString& ARoot) {
    QStringList found;
    // LocalTree gives names relative to ARoot, so the results are relative too.
    for (const QString& name : LocalTree(ARoot))
        if (name.endsWith(".temp"))
            found << name;
    return found;
}

} // namespace zumotest
