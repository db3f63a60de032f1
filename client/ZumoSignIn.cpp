// Signing in with e-mail and password or with a kept session token, and signing out.
#include "client/WebRequest.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoJsonTree.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"

namespace {

// Reads "email" and "screenname" of the answer's "user" object (empty when missing).
void ReadUser(TZumoJsonTree& answer, QString& email, QString& screenName) {
    // A missing "user" object gives null, and both outputs are then empty.
    TZumoJsonTree* user = answer.SubItems(QStringLiteral("user"));
    email = user ? user->Value(QStringLiteral("email"), QString()) : QString();
    screenName = user ? user->Value(QStringLiteral("screenname"), QString()) : QString();
}

} // namespace

TZumoSignInAnswer TZumoFileSystem4::AskSignIn(const QString& AUserName,
                                              const QString& APassword) const {
    TZumoSignInAnswer result;
    // Empty input gives an answer with no token and no failure text, without any request.
    if (AUserName.isEmpty() || APassword.isEmpty())
        return result;
    TStringListDef params;
    params.WriteString(QStringLiteral("email"), FormEscape(AUserName));
    params.WriteString(QStringLiteral("password"), FormEscape(APassword));
    QString text;
    if (!HttpGet(GetApiUrl(nullptr, true) + QStringLiteral("loginUser"), &params, Proxy(), text)) {
        result.Failure = LastHttpError();
        return result;
    }
    TZumoJsonTree answer(text);
    // The token is trimmed; a missing or blank one counts as a failed call.
    const QString token = answer.Value(QStringLiteral("valtoken"), QString()).trimmed();
    if (token.isEmpty()) {
        result.Failure = LastWebCallFailure();
        return result;
    }
    result.Valtoken = token;
    ReadUser(answer, result.Email, result.ScreenName);
    // UserRead is set only once a token was found.
    result.UserRead = true;
    return result;
}

TZumoSignInAnswer TZumoFileSystem4::AskSignIn(const QString& AValToken) const {
    TZumoSignInAnswer result;
    if (AValToken.trimmed().isEmpty())
        return result;
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), FormEscape(AValToken));
    QString text;
    if (!HttpGet(GetApiUrl(nullptr, false) + QStringLiteral("getUser"), &params, Proxy(), text)) {
        result.Failure = LastHttpError();
        return result;
    }
    TZumoJsonTree answer(text);
    // UserRead is set even when no email came back, so AcceptSignIn copies the empty user fields.
    // An empty email is what marks the token as refused.
    ReadUser(answer, result.Email, result.ScreenName);
    result.UserRead = true;
    if (result.Email.isEmpty()) {
        result.Failure = LastWebCallFailure();
        return result;
    }
    // The token is kept as given, untrimmed.
    result.Valtoken = AValToken;
    return result;
}

bool TZumoFileSystem4::AcceptSignIn(const TZumoSignInAnswer& AAnswer) {
    // Refused while Enabled() holds; nothing is copied then.
    if (Enabled())
        return false;
    // User fields are copied even from an answer without a token, so a refused getUser clears
    // FEmail and FScreenName.
    if (AAnswer.UserRead) {
        FEmail = AAnswer.Email;
        FScreenName = AAnswer.ScreenName;
    }
    if (AAnswer.Valtoken.isEmpty())
        return false;
    FValtoken = AAnswer.Valtoken;
    CreateUserCacheDirectory();
    return true;
}

bool TZumoFileSystem4::SignIn(const QString& AUserName, const QString& APassword) {
    // Checking Enabled() first avoids the network request when AcceptSignIn would refuse anyway.
    return !Enabled() && AcceptSignIn(AskSignIn(AUserName, APassword));
}

bool TZumoFileSystem4::SignIn(const QString& AValToken) {
    return !Enabled() && AcceptSignIn(AskSignIn(AValToken));
}

bool TZumoFileSystem4::SignOut() {
    if (!Enabled())
        return false;
    ForceDeleteDirectory(CacheDirectory(), false);
    FValtoken.clear();
    return true;
}
