#pragma once
// Web API calls and the HTTP set-up they share with the transfer code: program-wide host and
// user-agent, TLS and proxy options on a libcurl handle, form-escaping, and the hand-over of each
// request to the request log.
#include "common/HostData.h"
#include "common/StringListDef.h"

#include <QString>
#include <functional>
#include <memory>

typedef void CURL;

// Program-wide values, written while the settings load (before any request) and read by every
// request afterwards.
void SetDefaultHost(const QString& AHost);
QString DefaultHost();
void SetUserAgent(const QString& AUserAgent);
QString UserAgent();
// The longest a web API call may take in all (connect, send and the whole answer), in seconds;
// 0: no overall limit (the 30 seconds without data still end it).
void SetRequestDeadline(int ASeconds);
int RequestDeadline();
// A PEM file of extra trusted certificates (a private CA), added to the system's trust store.
void SetExtraCAFile(const QString& AFileName);
QString ExtraCAFile();

// UTF-8, then every byte but ASCII letters, digits and ! $ ' ( ) * - . @ _ as %XX; space as "+".
QString FormEscape(const QString& AText);

// Receives every web API call: the complete URL and the answer (empty after a failure). The
// receiver runs on the thread that made the request.
using THttpLogHook = std::function<void(const QString& AUrl, const QString& AAnswer)>;
void SetHttpLogHook(THttpLogHook AHook);
void HttpLog(const QString& AUrl, const QString& AAnswer);

// TLS settings for one request to an "https:" URL.
struct TSSLHandler {
    QByteArray CAFile; // extra CA file name; the TLS set-up reads it while the request runs
    long ReadTimeoutMs = 30000;
    void Apply(CURL* ACurl) const;
};
// A new handler for a URL that begins with "https:", null otherwise.
std::unique_ptr<TSSLHandler> UrlToSSLHandler(const QString& AUrl);
// Puts the proxy on the handle when it is enabled with a host and a port; otherwise no proxy at
// all (the environment's proxy variables are not used either).
void SetProxyParams(CURL* ACurl, const THostData& AProxy);
// Options every request handle carries: user agent, time-outs, redirects (at most 16, never from
// https to http), protocols, certificate and host-name checks, TLS 1.2 or newer.
void ApplyBaseCurlOptions(CURL* ACurl, const QString& AUrl);
// A fresh handle (libcurl initialised once per process); null when libcurl cannot make one.
CURL* NewCurlHandle();

// True when the HTTP library can speak TLS.
bool EnabledSSLLib();

// GET of AUrl with the parameter lines appended as the query. The answer, decoded by its declared
// character set (UTF-8 when none), goes to AOut on success; any failure gives false and leaves
// AOut untouched. An answer longer than 32 MiB fails.
bool HttpGet(const QString& AUrl, const TStringListDef* AParams, const THostData& AProxy,
             QString& AOut);
// The same, cut short as a failure as soon as AAbort returns true. AAbort is asked on the calling
// thread while the request runs, at least every 50 ms.
bool HttpGet(const QString& AUrl, const TStringListDef* AParams, const THostData& AProxy,
             QString& AOut, const std::function<bool()>& AAbort);
// Every later HttpGet of the calling thread without an abort check of its own is cut short as a
// failure as soon as ACheck returns true (a command's cancel); an empty one ends that.
void SetThreadAbortCheck(std::function<bool()> ACheck);
// Why the calling thread's last HttpGet failed, in words for the user (see HttpFailureText): the
// proxy, the connection or the certificate with the host and port, or the service's HTTP status
// and error message; empty after a success.
// The texts about the proxy begin with "the proxy".
QString LastHttpError();
// LastHttpError, or "the service's answer could not be read" after a call that succeeded but whose
// answer was of no use.
QString LastWebCallFailure();
