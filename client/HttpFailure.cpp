/*
 * Turns a failed libcurl request into a short lowercase reason. HttpFailureText checks in this
 * order: the proxy's answers when a proxy is set, an answer that was too large, a cancel, and a
 * deadline passed while the answer was arriving. Then come libcurl's connection codes, through
 * ConnectionFailure and CertificateFailure, and last the HTTP status with the message from the
 * service's JSON body. SystemErrorText gives the system's reason in parentheses, and
 * FailureSentence makes any reason a sentence.
 */
#include "client/HttpFailure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cstring>
#include <openssl/x509.h>

namespace {

// Longer messages are cut to 199 characters plus an ellipsis, 200 in all.
constexpr qsizetype kMessageChars = 200;

// The web API never asks for HTTP authentication, so a challenge comes from the proxy (some
// proxies answer a wrong password with 401 and a challenge rather than 407).
bool HasAuthChallenge(CURL* ACurl) {
    curl_header* header = nullptr;
    // CURLH_CONNECT takes in the headers of a tunnel's CONNECT answer, and request -1 asks for the
    // last request of the transfer.
    const unsigned origins = CURLH_HEADER | CURLH_CONNECT;
    return curl_easy_header(ACurl, "Proxy-Authenticate", 0, origins, -1, &header) == CURLHE_OK ||
           curl_easy_header(ACurl, "WWW-Authenticate", 0, origins, -1, &header) == CURLHE_OK;
}

QUrl RequestUrl(CURL* ACurl) {
    char* url = nullptr;
    curl_easy_getinfo(ACurl, CURLINFO_EFFECTIVE_URL, &url);
    // A handle with no URL gives an empty QUrl, so its host is empty.
    return QUrl(QString::fromUtf8(url ? url : ""));
}

// "host:port" of the service the request went to, the scheme's port when the URL names none.
QString ServicePlace(CURL* ACurl) {
    const QUrl url = RequestUrl(ACurl);
    const int port = url.port(url.scheme() == u"https" ? 443 : 80);
    const QString host = url.host();
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

// What the system said about the connection, e.g. "connection refused"; empty when nothing.
QString SystemReason(CURL* ACurl) {
    long error = 0;
    // An errno of 0 gives an empty reason, and WithReason then adds no parentheses.
    curl_easy_getinfo(ACurl, CURLINFO_OS_ERRNO, &error);
    return SystemErrorText(int(error));
}

QString WithReason(const QString& AText, const QString& AReason) {
    return AReason.isEmpty() ? AText : AText + QStringLiteral(" (") + AReason + u')';
}

QString ProxyFailure(CURL* ACurl, CURLcode ACode, const THostData& AProxy) {
    long status = 0;
    curl_easy_getinfo(ACurl, CURLINFO_RESPONSE_CODE, &status);
    long proxyStatus = 0; // of a tunnel's CONNECT (https through the proxy)
    curl_easy_getinfo(ACurl, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    // A 401 counts as the proxy's refusal only with a challenge header; otherwise it is left to
    // the service checks.
    const bool refused = status == 407 || proxyStatus == 407 ||
                         ((status == 401 || proxyStatus == 401) && HasAuthChallenge(ACurl));
    if (refused)
        return AProxy.User.isEmpty()
                   ? QStringLiteral("the proxy asks for a user name and password (HTTP 407)")
                   : QStringLiteral("the proxy refused the user name or password (HTTP 407)");
    // This is checked after the 407 case, so a CONNECT answered 403 reads "(HTTP 403)".
    if (proxyStatus >= 300)
        return QStringLiteral("the proxy did not open a connection to the service (HTTP %1)")
            .arg(proxyStatus);
    const QString place = AProxy.Host + u':' + QString::number(AProxy.Port);
    if (ACode == CURLE_COULDNT_RESOLVE_PROXY)
        return QStringLiteral("the proxy's host %1 is not known").arg(AProxy.Host);
    if (ACode == CURLE_COULDNT_CONNECT)
        return WithReason(QStringLiteral("the proxy at %1 cannot be reached").arg(place),
                          SystemReason(ACurl));
    // Empty means the failure is not the proxy's, and the caller goes on with the service checks.
    return {};
}

QString CertificateFailure(CURL* ACurl) {
    long verify = X509_V_OK;
    curl_easy_getinfo(ACurl, CURLINFO_SSL_VERIFYRESULT, &verify);
    const QString text =
        QStringLiteral("the certificate of the service at %1 was refused").arg(ServicePlace(ACurl));
    // A chain that passed leaves the host-name check, which libcurl makes itself.
    if (verify == X509_V_OK || verify == X509_V_ERR_UNSPECIFIED)
        return WithReason(text,
                          QStringLiteral("it does not name %1").arg(RequestUrl(ACurl).host()));
    return WithReason(text, QString::fromUtf8(X509_verify_cert_error_string(verify)));
}

QString ConnectionFailure(CURL* ACurl, CURLcode ACode) {
    const QString place = ServicePlace(ACurl);
    switch (ACode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("the service's host %1 is not known").arg(RequestUrl(ACurl).host());
    case CURLE_COULDNT_CONNECT:
        return WithReason(QStringLiteral("the service at %1 cannot be reached").arg(place),
                          SystemReason(ACurl));
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("the service at %1 did not answer in time").arg(place);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return CertificateFailure(ACurl);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("no secure connection could be made to the service at %1").arg(place);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return WithReason(
            QStringLiteral("the connection to the service at %1 broke off").arg(place),
            SystemReason(ACurl));
    // Codes not listed fall back to libcurl's own text.
    default:
        return QString::fromUtf8(curl_easy_strerror(ACode));
    }
}

} // namespace

QString ServiceErrorMessage(const QByteArray& ABody) {
    const QJsonDocument answer = QJsonDocument::fromJson(ABody);
    // A missing body, a body that is not JSON or one with no "message" string gives an empty
    // message.
    QString message = answer.object().value(QStringLiteral("message")).toString();
    // One short line of printable text, whatever the service sent.
    for (QChar& c : message)
        if (!c.isPrint())
            c = u' ';
    message = message.simplified();
    if (message.size() > kMessageChars)
        message = message.left(kMessageChars - 1) + QChar(0x2026);
    return message;
}

QString HttpFailureText(CURL* ACurl, CURLcode ACode, const THostData& AProxy,
                        const QByteArray& ABody, int ADeadline, qsizetype AMaxAnswerBytes) {
    // The proxy's answers first: a refused password looks like any other failure otherwise.
    if (AProxy.Enabled && !AProxy.Host.isEmpty() && AProxy.Port > 0) {
        const QString text = ProxyFailure(ACurl, ACode, AProxy);
        if (!text.isEmpty())
            return text;
    }
    long status = 0;
    curl_easy_getinfo(ACurl, CURLINFO_RESPONSE_CODE, &status);
    if (ACode == CURLE_WRITE_ERROR)
        return QStringLiteral("the answer is larger than %1 MiB").arg(AMaxAnswerBytes >> 20);
    if (ACode == CURLE_ABORTED_BY_CALLBACK)
        return QStringLiteral("cancelled");
    // A status above 0 means an answer had begun. With a deadline of 30 and 29.6 seconds taken,
    // 30.1 ≥ 30 picks this text; an earlier timeout falls through to "did not answer in time".
    if (ACode == CURLE_OPERATION_TIMEDOUT && status > 0 && ADeadline > 0) {
        double seconds = 0;
        curl_easy_getinfo(ACurl, CURLINFO_TOTAL_TIME, &seconds);
        if (seconds + 0.5 >= ADeadline)
            return QStringLiteral("the service's answer did not arrive whole within %1 seconds")
                .arg(ADeadline);
    }
    if (ACode != CURLE_OK)
        return ConnectionFailure(ACurl, ACode);
    const QString message = ServiceErrorMessage(ABody);
    // Here libcurl succeeded and the status is the failure, e.g. "the service answered HTTP 404:
    // not found".
    const QString text = status == 401
                             ? QStringLiteral("the service refused the sign-in (HTTP 401)")
                             : QStringLiteral("the service answered HTTP %1").arg(status);
    return message.isEmpty() ? text : text + QStringLiteral(": ") + message;
}

QString SystemErrorText(int AErrno) {
    if (AErrno == 0)
        return {};
    QString text = QString::fromLocal8Bit(std::strerror(AErrno));
    // Lowercased so it reads inside a sentence: "Connection refused" becomes "connection refused".
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QString FailureSentence(const QString& AReason) {
    QString sentence = AReason.trimmed();
    if (sentence.isEmpty())
        return sentence;
    sentence[0] = sentence[0].toUpper();
    // "the proxy refused the user name or password (HTTP 407)" gets a capital and a closing
    // period, while text already ending in ".", "!" or "?" gets no period.
    if (!sentence.endsWith(u'.') && !sentence.endsWith(u'!') && !sentence.endsWith(u'?'))
        sentence += u'.';
    return sentence;
}
