#pragma once
// Helpers for the transfer command tests: a remote folder per test, local files with known
// bytes, the bytes the service stores for a remote file, and its logged content requests.
#include "CliFixture.h"

#include "LocalFiles.h"
#include <QByteArray>
#include <QStringList>

namespace zumotest {

using zumotest::LocalTree;
using zumotest::Pattern;
using zumotest::ReadLocal;
using zumotest::WriteLocal;

class CliTransfer : public CliFixture {
protected:
    // Signed in; the file cache off (every download reaches the service), the trash off unless a
    // test turns it on; a new remote folder for the test.
    void SetUp() override;

    static const QString kDisk;   // "/Home Dock/Main Disk"
    static const QString kBackup; // "/Home Dock/USB Backup"

    // The test's own remote folder, and a local path under the test's folder.
    QString Remote(const QString& ARelative = QString()) const;
    QString Local(const QString& ARelative) const;
    void AppendIni(const QString& AText);

    // The bytes the service stores for the remote file (empty and a failure when it has none).
    QByteArray Stored(const QString& ARemotePath);
    // The names in a remote folder (hidden ones too), as `zumo ls -a` gives them.
    QStringList RemoteNames(const QString& ARemotePath);
    // The service's logged content requests ("GET" or "PUT") of a remote file, oldest first:
    // "... GET /svc/files/***/<device>/<service>/<id> <status> <bytes> <ms>".
    QStringList ContentLines(const QString& ARemotePath, const QString& AMethod);
    // The names under a local folder, relative, sorted, folders ending in "/".
    // Every file under ARoot whose name ends in ".temp" (temporary download files).
    static QStringList TempFiles(const QString& ARoot);

private:
    QString RemoteId(const QString& ARemotePath);
};

} // namespace zumotest
