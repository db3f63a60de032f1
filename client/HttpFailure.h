#pragma once
// Why a web request failed, in words for the user: the proxy, the connection, the certificate
// or the service's own answer, with the host and port it concerned.
#include "common/HostData.h"

#include <QByteArray>
#include <QString>
#include <curl/curl.h>

// The words for a request on ACurl that ended with ACode (CURLE_OK: an HTTP status that is not a
// success). ABody is what of the answer arrived; ADeadline the request's overall limit in seconds
// (0: none) and AMaxAnswerBytes the largest answer it takes. The texts about the proxy begin with
// "the proxy".
QString HttpFailureText(CURL* ACurl, CURLcode ACode, const THostData& AProxy,
                        const QByteArray& ABody, int ADeadline, qsizetype AMaxAnswerBytes);

// The "message" of a service's error answer ({"error": ..., "message": ...}) as one short line,
// empty when the body is not such an answer.
QString ServiceErrorMessage(const QByteArray& ABody);

// The system's words for the error number AErrno, in lower case ("permission denied"); empty for
// 0.
QString SystemErrorText(int AErrno);

// A reason as a sentence of its own: its first letter a capital, a full stop at the end.
QString FailureSentence(const QString& AReason);
