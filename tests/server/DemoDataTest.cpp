// The demo data is made once: a restart on the same data folder keeps it as it is.
#include "ServerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <curl/curl.h>

namespace servertest {
namespace {

struct Snapshot {
    std::string devices; // the device list answer
    int manyFiles = -1;
    QByteArray certificate;
};

// Each call is one separate server run on the given data folder. It signs in to the demo account,
// keeps the device listing, the total count of the "Many files" folder and the certificate file as
// they stand after start-up.
Snapshot look(const QString& dataDir) {
    zumotest::ZumoServerProcess server(
        {.demo = true, .control = false, .extraArgs = {"--data", dataDir}});
    // The defaults of the snapshot remain for a failed run, and its -1 count fails the 2500 checks
    // of the test.
    Snapshot snapshot;
    // On a failed start the server log goes into the failure message, and the empty snapshot
    // returns at once.
    if (!server.start()) {
        ADD_FAILURE() << server.logText().toStdString();
        return snapshot;
    }
    const std::string base = "http://" + server.host().toStdString() + "/svc/api/";
    const std::string token = httpGet(base + "loginUser?email=demo%40zumo.test&password=zumo-demo")
                                  .json()["valtoken"]
                                  .toString()
                                  .toStdString();
    const Reply devices = httpGet(base + "listDevices?valtoken=" + token);
    // The addresses name the port of this run; everything else must stay.
    snapshot.devices = QString::fromStdString(devices.body)
                           .replace(server.host(), QStringLiteral("HOST"))
                           .toStdString();
    // The first device and its first service stand for the demo account; their ids and the token
    // ride along on every listing below.
    const QJsonObject home = devices.json()["devices"].toArray()[0].toObject();
    const std::string ids =
        "valtoken=" + token + "&deviceid=" + home["deviceid"].toString().toStdString() +
        "&serviceid=" +
        home["services"].toArray()[0].toObject()["serviceid"].toString().toStdString();
    // Only the top-level listing is searched; maxcount=2 keeps the second answer small while
    // totalcount still reports the whole folder, here 2500.
    for (const auto& file : httpGet(base + "listFiles?" + ids).json()["files"].toArray())
        if (file.toObject()["filename"] == QLatin1String("Many files"))
            snapshot.manyFiles = httpGet(base + "listFiles?" + ids + "&maxcount=2&parentid=" +
                                         file.toObject()["fileid"].toString().toStdString())
                                     .json()["totalcount"]
                                     .toInt();
    // The certificate is read straight from the data folder; if it is missing the empty value
    // fails the startsWith check.
    QFile cert(dataDir + QStringLiteral("/cert.pem"));
    if (cert.open(QIODevice::ReadOnly))
        snapshot.certificate = cert.readAll();
    return snapshot;
}

TEST(DemoData, RestartKeepsAccountDataAndCertificate) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QTemporaryDir dir;
    // The first run fills the empty temporary folder; the second starts on what the first left, so
    // equal snapshots show nothing was made again.
    const Snapshot first = look(dir.path());
    const Snapshot second = look(dir.path());
    EXPECT_EQ(first.manyFiles, 2500);
    EXPECT_EQ(second.manyFiles, 2500);
    EXPECT_EQ(first.devices, second.devices);
    EXPECT_TRUE(first.certificate.startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(first.certificate, second.certificate);
}

} // namespace
} // namespace servertest
