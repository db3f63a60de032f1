// Signing in with e-mail and password or with a kept session token, and signing out.
#include "client/WebRequest.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoJsonTree.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"

namespace {

// Reads "email" and "screenname" of the answer's "user" object (empty when missing).
void ReadUser(TZumoJsonTree& answer, QString& email, QString& screenName) {
    TZumoJsonTree* user = answer.SubItems(QStringLiteral("user"));
    email = user ? user->Value(QStringLiteral("email"), QString()) : QString();
    screenName = user ? user->Value(QStringLiteral("screenname"), QString()) : QString();
}

} // namespace

bool TZumoFileSystem4::SignIn(const QString& AUserName, const QString& APassword) {
    if (Enabled() || AUserName.isEmpty() || APassword.isEmpty())
        return false;
    TStringListDef params;
    params.WriteString(QStringLiteral("email"), FormEscape(AUserName));
    params.WriteString(QStringLiteral("password"), FormEscape(APassword));
    QString text;
    if (!HttpGet(GetApiUrl(nullptr, true) + QStringLiteral("loginUser"), &params, Proxy(), text))
        return false;
    TZumoJsonTree answer(text);
    const QString token = answer.Value(QStringLiteral("valtoken"), QString()).trimmed();
    if (token.isEmpty())
        return false;
    FValtoken = token;
    ReadUser(answer, FEmail, FScreenName);
    CreateUserCacheDirectory();
    return true;
}

bool TZumoFileSystem4::SignIn(const QString& AValToken) {
    if (Enabled() || AValToken.trimmed().isEmpty())
        return false;
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), FormEscape(AValToken));
    QString text;
    if (!HttpGet(GetApiUrl(nullptr, false) + QStringLiteral("getUser"), &params, Proxy(), text))
        return false;
    TZumoJsonTree answer(text);
    ReadUser(answer, FEmail, FScreenName);
    if (FEmail.isEmpty())
        return false;
    FValtoken = AValToken;
    CreateUserCacheDirectory();
    return true;
}

bool TZumoFileSystem4::SignOut() {
    if (!Enabled())
        return false;
    ForceDeleteDirectory(CacheDirectory(), false);
    FValtoken.clear();
    return true;
}
