// TLS of the service: the cipher suites it accepts and the life of its own certificate.
#include "ServerTestSupport.h"
#include "TestCert.h"

#include <QFile>
#include <QTemporaryDir>
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace servertest {
namespace {

using namespace std::chrono_literals;
using std::chrono::days;
using std::chrono::seconds;

constexpr int64_t kMaxLifetimeSecs = 825 * 86400;
constexpr int64_t kRenewSecs = 30 * 86400;

struct Validity {
    bool read = false;
    int64_t lifetimeSecs = 0;    // notBefore to notAfter
    int64_t remainingSecs = 0;   // now to notAfter
    bool mayBeCa = true;         // CA:TRUE, or may sign certificates
    bool leafForServers = false; // CA:FALSE, digital signature and server authentication only
};

Validity validityOf(const QString& pemFile) {
    Validity v;
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly))
        return v;
    const QByteArray pem = file.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!cert)
        return v;
    // A null end of the span is now.
    auto span = [](const ASN1_TIME* from, const ASN1_TIME* to, int64_t& secs) {
        int d = 0, s = 0;
        if (!ASN1_TIME_diff(&d, &s, from, to))
            return false;
        secs = int64_t(d) * 86400 + s;
        return true;
    };
    v.read = span(X509_get0_notBefore(cert), X509_get0_notAfter(cert), v.lifetimeSecs) &&
             span(nullptr, X509_get0_notAfter(cert), v.remainingSecs);
    v.mayBeCa = X509_check_ca(cert) != 0;
    v.leafForServers = (X509_get_extension_flags(cert) & EXFLAG_BCONS) &&
                       !(X509_get_extension_flags(cert) & EXFLAG_CA) &&
                       X509_get_key_usage(cert) == KU_DIGITAL_SIGNATURE &&
                       X509_get_extended_key_usage(cert) == XKU_SSL_SERVER;
    X509_free(cert);
    return v;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An HTTPS call that gets an answer only through a complete handshake (401: no token given).
Reply httpsCall(const zumotest::ZumoServerProcess& server, const QString& caFile,
                const std::string& tls12Ciphers = {}) {
    Request request;
    request.url = "https://localhost:" + std::to_string(server.port()) + "/svc/api/getUser";
    request.caFile = caFile.toStdString();
    request.tls12Ciphers = tls12Ciphers;
    request.timeoutSeconds = 30;
    return perform(request);
}

TEST(TlsTest, OwnCertificateIsAShortLivedLeafAndOnlyAeadSuitesAreAccepted) {
    zumotest::ZumoServerProcess server;
    ASSERT_TRUE(server.start()) << server.logText().toStdString();
    const Validity made = validityOf(server.caFile());
    ASSERT_TRUE(made.read);
    EXPECT_FALSE(made.mayBeCa);
    EXPECT_TRUE(made.leafForServers);
    EXPECT_LE(made.lifetimeSecs, kMaxLifetimeSecs);
    EXPECT_GT(made.remainingSecs, kRenewSecs);

    EXPECT_EQ(httpsCall(server, server.caFile()).status, 401); // TLS 1.3
    // The key is an EC key, so the suites that could be agreed are the ECDSA ones.
    struct Case {
        const char* suite;
        bool accepted;
    };
    const Case cases[] = {
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true}, {"ECDHE-ECDSA-AES256-GCM-SHA384", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true}, {"ECDHE-ECDSA-AES128-SHA256", false},
        {"ECDHE-ECDSA-AES256-SHA384", false},    {"ECDHE-ECDSA-AES128-SHA", false},
        {"ECDHE-ECDSA-AES256-SHA", false},
    };
    for (const Case& c : cases) {
        const Reply reply = httpsCall(server, server.caFile(), c.suite);
        if (c.accepted) {
            EXPECT_EQ(reply.status, 401) << c.suite << " curl code " << reply.curlCode;
        } else {
            EXPECT_EQ(reply.curlCode, CURLE_SSL_CONNECT_ERROR) << c.suite;
        }
    }
}

TEST(TlsTest, StartRenewsOnlyItsOwnCertificateAndOnlyWhenItRunsOut) {
    struct Case {
        const char* name;
        seconds validFrom, validTo; // from now
        bool given;                 // with --cert and --key rather than in the data folder
        bool leaf;                  // CA:FALSE, as this service makes them now
        bool replaced;
    };
    const Case cases[] = {
        {"expired a day ago", -days(400), -days(1), false, true, true},
        {"10 more days", -1h, days(10), false, true, true},
        {"ten years", -1h, days(3650), false, true, true},
        {"a year", -1h, days(365), false, true, false},
        {"a year, a CA as older builds made", -1h, days(365), false, false, true},
        {"given, 10 more days", -1h, days(10), true, true, false},
        {"given, a CA", -1h, days(365), true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const QString cert = data.filePath(c.given ? "given-cert.pem" : "cert.pem");
        const QString key = data.filePath(c.given ? "given-key.pem" : "key.pem");
        ASSERT_TRUE(MakeSelfSignedCert(cert, key, c.validFrom, c.validTo, c.leaf));
        const QByteArray oldCert = contents(cert), oldKey = contents(key);
        // Given after the test support's own --data, this one counts.
        QStringList args{QStringLiteral("--data"), data.path()};
        if (c.given)
            args << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
        zumotest::ZumoServerProcess server({.extraArgs = args});
        ASSERT_TRUE(server.start()) << server.logText().toStdString();

        EXPECT_EQ(contents(cert) != oldCert, c.replaced);
        EXPECT_EQ(contents(key) != oldKey, c.replaced);
        if (c.replaced) {
            const Validity renewed = validityOf(cert);
            ASSERT_TRUE(renewed.read);
            EXPECT_LE(renewed.lifetimeSecs, kMaxLifetimeSecs);
            EXPECT_GT(renewed.remainingSecs, kRenewSecs);
            EXPECT_TRUE(renewed.leafForServers);
        }
        if (c.given) {
            EXPECT_FALSE(QFile::exists(data.filePath("cert.pem")));
        }
        // The server presents what the file holds now.
        EXPECT_EQ(httpsCall(server, cert).status, 401);
    }
}

} // namespace
} // namespace servertest
