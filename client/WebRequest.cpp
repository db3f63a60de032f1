#include "client/WebRequest.h"

#include "client/CurlPool.h"
#include "client/CurlTrust.h"
#include "client/HttpFailure.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <mutex>
#include <shared_mutex>

namespace {

struct Globals {
    std::shared_mutex lock; // a standard lock, which the thread sanitizer sees
    QString defaultHost = QStringLiteral("127.0.0.1:47810");
    QString userAgent = QStringLiteral("Kelvosoft Zumoviewer 4");
    QString caFile;
    THttpLogHook logHook;
    std::atomic<int> requestDeadline{60};
};

Globals& G() {
    static Globals g;
    return g;
}

QString ReadGlobal(QString Globals::*field) {
    const std::shared_lock lock(G().lock);
    return G().*field;
}

void WriteGlobal(QString Globals::*field, const QString& value) {
    const std::unique_lock lock(G().lock);
    G().*field = value;
}

// The largest answer an API call takes: listings come in pages, so a few tens of MiB is ample;
// a longer answer fails the call rather than filling the memory.
constexpr qsizetype kMaxAnswerBytes = qsizetype(32) << 20;

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    auto* body = static_cast<QByteArray*>(target);
    const size_t n = size * count;
    if (body->size() + qsizetype(n) > kMaxAnswerBytes)
        return 0; // ends the transfer as a failure
    body->append(data, qsizetype(n));
    return n;
}

QString DecodeBody(const QByteArray& body, const char* contentType) {
    QByteArray charset;
    if (contentType) {
        const QByteArray type(contentType);
        const qsizetype at = type.toLower().indexOf("charset=");
        if (at >= 0) {
            charset = type.mid(at + 8);
            const qsizetype end = charset.indexOf(';');
            if (end >= 0)
                charset.truncate(end);
            charset = charset.trimmed();
            if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

bool IsFormSafe(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
        return true;
    default:
        return false;
    }
}

// Runs a request that can be cut short: the transfer is driven in steps of at most 50 ms, and
// the abort check is asked between them, so a cancel ends a held or trickling answer at once
// (libcurl's own progress callback may wait a second or more between calls on a quiet line).
CURLcode PerformAbortable(const TCurlSession& ASession, const std::function<bool()>& AAbort) {
    CURLM* multi = ASession.Multi();
    CURL* curl = ASession.Easy();
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running > 0 && !(AAbort && AAbort());) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, 50, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

thread_local QString tLastHttpError;
thread_local std::function<bool()> tAbortCheck;

} // namespace

void SetDefaultHost(const QString& AHost) {
    WriteGlobal(&Globals::defaultHost, AHost);
}
QString DefaultHost() {
    return ReadGlobal(&Globals::defaultHost);
}
void SetUserAgent(const QString& AUserAgent) {
    WriteGlobal(&Globals::userAgent, AUserAgent);
}
QString UserAgent() {
    return ReadGlobal(&Globals::userAgent);
}
void SetRequestDeadline(int ASeconds) {
    G().requestDeadline = std::max(ASeconds, 0);
}
int RequestDeadline() {
    return G().requestDeadline;
}
void SetExtraCAFile(const QString& AFileName) {
    WriteGlobal(&Globals::caFile, AFileName);
}
QString ExtraCAFile() {
    return ReadGlobal(&Globals::caFile);
}

QString FormEscape(const QString& AText) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = AText.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsFormSafe(c)) {
            out += QLatin1Char(char(c));
        } else if (c == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

void SetHttpLogHook(THttpLogHook AHook) {
    const std::unique_lock lock(G().lock);
    G().logHook = std::move(AHook);
}

void HttpLog(const QString& AUrl, const QString& AAnswer) {
    THttpLogHook hook;
    {
        const std::shared_lock lock(G().lock);
        hook = G().logHook;
    }
    if (hook)
        hook(AUrl, AAnswer);
}

void TSSLHandler::Apply(CURL* ACurl) const {
    curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(ACurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // The system's certificates and those of the extra CA file, read once for all connections.
    UseSharedTrust(ACurl, CAFile);
}

std::unique_ptr<TSSLHandler> UrlToSSLHandler(const QString& AUrl) {
    if (!AUrl.startsWith(QStringLiteral("https:")))
        return nullptr;
    auto handler = std::make_unique<TSSLHandler>();
    handler->CAFile = ExtraCAFile().toLocal8Bit();
    return handler;
}

void SetProxyParams(CURL* ACurl, const THostData& AProxy) {
    if (AProxy.Enabled && !AProxy.Host.isEmpty() && AProxy.Port > 0) {
        curl_easy_setopt(ACurl, CURLOPT_PROXY, AProxy.Host.toUtf8().constData());
        curl_easy_setopt(ACurl, CURLOPT_PROXYPORT, long(AProxy.Port));
        curl_easy_setopt(ACurl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        if (!AProxy.User.isEmpty()) {
            curl_easy_setopt(ACurl, CURLOPT_PROXYUSERNAME, AProxy.User.toUtf8().constData());
            curl_easy_setopt(ACurl, CURLOPT_PROXYPASSWORD, AProxy.Pass.toUtf8().constData());
            curl_easy_setopt(ACurl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        }
    } else {
        // An empty proxy also keeps libcurl from taking one from the environment.
        curl_easy_setopt(ACurl, CURLOPT_PROXY, "");
    }
}

void ApplyBaseCurlOptions(CURL* ACurl, const QString& AUrl) {
    curl_easy_setopt(ACurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(ACurl, CURLOPT_USERAGENT, UserAgent().toUtf8().constData());
    curl_easy_setopt(ACurl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(ACurl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(ACurl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // 30 seconds without data ends the request.
    curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(ACurl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(ACurl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect from https to http would carry the token in clear.
    const bool secure = AUrl.startsWith(QStringLiteral("https:"), Qt::CaseInsensitive);
    curl_easy_setopt(ACurl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // Every handle checks certificates and host names with TLS 1.2 or newer, whether or not the
    // URL asked for a TLS handler (a redirect may lead to https).
    curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(ACurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(ACurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
}

namespace {
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

CURL* NewCurlHandle() {
    InitCurlOnce();
    return curl_easy_init();
}

bool EnabledSSLLib() {
    InitCurlOnce();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_SSL) != 0;
}

QString LastHttpError() {
    return tLastHttpError;
}

QString LastWebCallFailure() {
    return tLastHttpError.isEmpty() ? QStringLiteral("the service's answer could not be read")
                                    : tLastHttpError;
}

void SetThreadAbortCheck(std::function<bool()> ACheck) {
    tAbortCheck = std::move(ACheck);
}

bool HttpGet(const QString& AUrl, const TStringListDef* AParams, const THostData& AProxy,
             QString& AOut) {
    return HttpGet(AUrl, AParams, AProxy, AOut, tAbortCheck);
}

bool HttpGet(const QString& AUrl, const TStringListDef* AParams, const THostData& AProxy,
             QString& AOut, const std::function<bool()>& AAbort) {
    QString url = AUrl;
    if (AParams) {
        for (qsizetype i = 0; i < AParams->size(); ++i) {
            url += i == 0 ? u'?' : u'&';
            url += AParams->at(i);
        }
    }
    QString answer;
    bool ok = false;
    // The call runs in a pooled session, on a connection an earlier call may have left open.
    const std::unique_ptr<TSSLHandler> ssl = UrlToSSLHandler(url);
    const TCurlLease session = BorrowCurlSession(ssl ? ssl->CAFile : QByteArray());
    if (session) {
        CURL* const curl = session->Easy();
        QByteArray body;
        const QByteArray urlBytes = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
        ApplyBaseCurlOptions(curl, url);
        SetProxyParams(curl, AProxy);
        if (ssl)
            ssl->Apply(curl);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        // An answer that trickles in never ends otherwise: the whole call has a deadline.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(RequestDeadline()) * 1000);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const CURLcode code = PerformAbortable(*session, AAbort);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (code == CURLE_OK && status >= 200 && status < 300) {
            char* contentType = nullptr;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
            answer = DecodeBody(body, contentType);
            ok = true;
        }
        tLastHttpError =
            ok ? QString()
               : HttpFailureText(curl, code, AProxy, body, RequestDeadline(), kMaxAnswerBytes);
    } else {
        tLastHttpError = QStringLiteral("the HTTP library could not start a request");
    }
    HttpLog(url, answer);
    if (ok)
        AOut = answer;
    return ok;
}
