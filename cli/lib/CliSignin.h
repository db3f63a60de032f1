#pragma once
// The sign-in the settings file keeps (section "Signin"), shared with the program: "Type" says
// what is kept (0 nothing, 1 the e-mail address, 2 the token, 3 the token under a PIN) and
// "Valtoken" holds the token.
#include <QString>

struct TCliStoredSignin {
    QString Valtoken;          // the plain token, empty when none is kept
    bool PinProtected = false; // a token is kept, encrypted under a PIN
};

TCliStoredSignin ReadCliStoredSignin(const QString& AIniFileName);
// Keeps the token as the program does for type 2 (the settings file is private to the user).
bool WriteCliStoredToken(const QString& AIniFileName, const QString& AValtoken);
// Forgets the token; the e-mail address stays.
bool DeleteCliStoredToken(const QString& AIniFileName);
