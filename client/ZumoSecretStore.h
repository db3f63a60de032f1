#pragma once
// Where the secrets of the settings file live (the session token "Signin"/"Valtoken" and the
// proxy password "Proxy"/"Password"): in the desktop's Secret Service when one runs on the
// session bus, else in the settings file as before. In the keyring each is named by the program,
// the settings file's path and the section and key it would have in the file, so that two
// settings files keep two sets.
//
// Every call may wait for the keyring (a locked one asks the user to unlock it): call them at
// start, before the window shows, or on a worker thread. Secret values are never logged.
#include <QString>
#include <functional>

class TIniFile;

// Whether a Secret Service runs on the session bus now (a service that the bus could start on
// demand but that does not run is not used; without a session bus there is none).
bool KeyringAvailable();

// The secret ASection/AKey of the settings file AIni: from the keyring when it runs and holds it,
// else the file's value (ADefault when the file has none).
QString ReadSecret(const TIniFile& AIni, const QString& ASection, const QString& AKey,
                   const QString& ADefault = QString());
// Keeps a secret: in the keyring, the file's key then removed; without a keyring (or when it
// refuses), in the file as before, and the notice (SetSecretFallbackNotice) is given, once per
// process. The caller writes the file (UpdateFile). An empty value removes the secret.
void WriteSecret(TIniFile& AIni, const QString& ASection, const QString& AKey,
                 const QString& AValue);
// Removes the secret from the keyring and from the file (the caller writes the file).
void RemoveSecret(TIniFile& AIni, const QString& ASection, const QString& AKey);
// At start, before the window shows: asks the keyring once (a locked one asks the user to unlock
// it now rather than in the middle of a sign-in), and moves the secrets the settings file still
// holds into it; the file is then written without them. True when the file needed no change or
// was written.
bool OpenSecretStore(const QString& AIniFileName);

// Receives, once per process, the words telling that secrets stay in the settings file for want
// of a keyring (the window shows them, `zumo` prints them). Empty by default.
void SetSecretFallbackNotice(std::function<void(const QString& AText)> ANotice);
// The notice's words.
QString SecretFallbackText();
