/*
 * Reads, writes and forgets the token kept in the "Signin" section of the settings file, through
 * the secret helpers. Reading turns "Type" into either a plain token or a PIN-protected flag.
 * Writing always stores type 2 and drops the e-mail address.
 */
#include "cli/lib/CliSignin.h"

#include "client/ZumoSecretStore.h"
#include "common/IniFile.h"

namespace {
const QString kSignin = QStringLiteral("Signin");
const QString kType = QStringLiteral("Type");
const QString kEmail = QStringLiteral("Email");
const QString kValtoken = QStringLiteral("Valtoken");
} // namespace

TCliStoredSignin ReadCliStoredSignin(const QString& AIniFileName) {
    const TIniFile ini(AIniFileName);
    TCliStoredSignin stored;
    // A missing Type reads as 2. Types other than 2 and 3 yield neither a token nor a PIN flag, so
    // SignInStored reports "not signed in".
    const int type = ini.ReadInteger(kSignin, kType, 2);
    const QString token = ReadSecret(ini, kSignin, kValtoken).trimmed();
    if (type == 2)
        stored.Valtoken = token;
    else if (type == 3)
        stored.PinProtected = !token.isEmpty();
    return stored;
}

bool WriteCliStoredToken(const QString& AIniFileName, const QString& AValtoken) {
    TIniFile ini(AIniFileName);
    // A plain token is type 2, whatever was kept before (an encrypted one would not read).
    ini.WriteInteger(kSignin, kType, 2);
    // Only the e-mail address is removed from the section; every other key stays.
    ini.DeleteKey(kSignin, kEmail);
    WriteSecret(ini, kSignin, kValtoken, AValtoken);
    return ini.UpdateFile();
}

bool DeleteCliStoredToken(const QString& AIniFileName) {
    TIniFile ini(AIniFileName);
    // Type and Email are left as they are; only the token goes.
    RemoveSecret(ini, kSignin, kValtoken);
    return ini.UpdateFile();
}
