// Signing in at start-up or on the Sign-in command (stored token, the desktop client's token on a
// first run, then the e-mail/password dialog), keeping what the options say to keep, and signing
// out (which ends the program).
#include "client/ZumoSecretStore.h"
#include "common/IniFile.h"
#include "common/RegistryDef.h"
#include "common/TextUtils.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "crypto/KelvoAES.h"
#include "transfer/ZumoTransferContinue.h"
#include "ui/ExplorerForm.h"
#include "ui/PinInputForm.h"
#include "ui/PinSetupForm.h"
#include "ui/ScreenCursor.h"
#include "ui/SigninForm.h"

#include <QFileInfo>
#include <QTimer>

namespace {

const QString kSignin = QStringLiteral("Signin");
const QString kType = QStringLiteral("Type");
const QString kEmail = QStringLiteral("Email");
const QString kValtoken = QStringLiteral("Valtoken");

// What "Type" keeps.
enum TSigninType { stNone = 0, stEmail = 1, stToken = 2, stTokenWithPin = 3 };

// The desktop client's token, read on a first run.
const QString kRegistryKey = QStringLiteral("Software\\Zumodock\\zdfs");
const QString kRegistryValue = QStringLiteral("valtoken");

// The dialog is offered this many times in all.
constexpr int kSigninAttempts = 11;

QString StatusBarText(const QString& AKey) {
    return IniResourceString(QStringLiteral("StatusBar"), AKey);
}

} // namespace

// The kept token is tried first (under its PIN when it has one), then the dialog; each question
// to the service runs beside the GUI thread, and the steps go on when its answer is in.
void TExplorerForm::Act_SigninExecute() {
    if (ZumoFs->Enabled() || CommandRunning())
        return;
    const QString iniFileName = ZumoFs->IniFileName();
    QString registryToken;
    if (!QFileInfo::exists(iniFileName)) {
        TRegistryDef registry;
        if (registry.OpenKey(kRegistryKey, false))
            registryToken = registry.ReadString(kRegistryValue, QString());
    }
    int type = stToken;
    QString email;
    QString token;
    {
        const TIniFile ini(iniFileName);
        type = ini.ReadInteger(kSignin, kType, stToken);
        email = ini.ReadString(kSignin, kEmail, QString());
        // From the keyring when one runs: read at start for the first sign-in.
        token = FStartToken ? *FStartToken : ReadSecret(ini, kSignin, kValtoken);
        FStartToken.reset();
        if (token.isEmpty())
            token = registryToken;
    }

    // The PIN is asked until it opens the token or the user gives up.
    if (type == stTokenWithPin && StrIsNotNull(token, true)) {
        QString pin;
        QString plain;
        bool wrong = false;
        do {
            if (!PinInputFormShowModal(pin, this, wrong)) {
                token.clear();
                break;
            }
            plain = TKelvoAES(pin).DecodeString(token);
            if (!plain.isEmpty())
                token = plain;
            wrong = !pin.isEmpty() && plain.isEmpty();
        } while (pin.isEmpty() || plain.isEmpty());
    }

    if ((type == stToken || type == stTokenWithPin) && !token.isEmpty()) {
        StatusText(StatusBarText(QStringLiteral("SigninToken")), 0);
        SetScreenCursor(Qt::WaitCursor);
        AskSignIn([this, token] { return ZumoFs->AskSignIn(token); },
                  [this, email](const TZumoSignInAnswer& AAnswer) {
                      if (ZumoFs->AcceptSignIn(AAnswer))
                          SignedIn(false);
                      else
                          SigninByDialog(email, QString(), 1, AAnswer.Failure);
                  });
        return;
    }
    SigninByDialog(email, QString(), 1, QString());
}

// One round of the dialog: AFailure says why the round before failed. The dialog is offered
// kSigninAttempts times in all.
void TExplorerForm::SigninByDialog(QString AEmail, QString APassword, int AAttempt,
                                   const QString& AFailure) {
    SetScreenCursor(Qt::ArrowCursor);
    if (!SigninFormShowModal(AEmail, APassword, this, AFailure))
        return;
    SetScreenCursor(Qt::WaitCursor);
    StatusText(StatusBarText(QStringLiteral("SigninTry")), 0);
    AskSignIn([this, AEmail, APassword] { return ZumoFs->AskSignIn(AEmail, APassword); },
              [this, AEmail, APassword, AAttempt](const TZumoSignInAnswer& AAnswer) {
                  if (ZumoFs->AcceptSignIn(AAnswer)) {
                      StatusText(StatusBarText(QStringLiteral("SigninSuccess")), 2);
                      SignedIn(true);
                      return;
                  }
                  StatusText(StatusBarText(QStringLiteral("SigninFailed")), 2);
                  SetScreenCursor(Qt::ArrowCursor);
                  if (AAttempt < kSigninAttempts)
                      SigninByDialog(AEmail, APassword, AAttempt + 1, AAnswer.Failure);
              });
}

void TExplorerForm::AskSignIn(std::function<TZumoSignInAnswer()> AAsk,
                              std::function<void(const TZumoSignInAnswer&)> AThen) {
    auto answer = std::make_shared<TZumoSignInAnswer>();
    StartCommandJob(
        QString(), [answer, ask = std::move(AAsk)](TZumoJob&) { *answer = ask(); },
        [answer, then = std::move(AThen)](const QString&) { then(*answer); });
}

void TExplorerForm::SignedIn(bool ADialogUsed) {
    SetScreenCursor(Qt::ArrowCursor);
    ChangeState();
    if (ADialogUsed)
        SaveSigninInfo();
    ResetDirTree(ZumoFs->Email());
    SetCurrentZumoItem(nullptr);
    ChangeDirectory(nullptr, true, false, false);
    if (FTransferContinue)
        TransferContinueTimer->start();
    else
        DeleteTransferContinueFile(*ZumoFs);
    RestoreStreamRows();
}

void TExplorerForm::SaveSigninInfo() {
    if (!ZumoFs->Enabled())
        return;
    const QString iniFileName = ZumoFs->IniFileName();
    const int type = TIniFile(iniFileName).ReadInteger(kSignin, kType, stToken);
    // The dialogs come before the file is opened for writing.
    QString keptToken;
    bool plainAfterAll = false;
    if (type == stToken) {
        keptToken = ZumoFs->Valtoken();
    } else if (type == stTokenWithPin) {
        QString pin;
        if (PinSetupFormShowModal(pin, this)) {
            keptToken = TKelvoAES(pin).EncodeString(ZumoFs->Valtoken());
        } else {
            MsgDlg(
                IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("WithoutEncryption")),
                mtInformation, TMsgDlgButtons{mbOK}, this);
            keptToken = ZumoFs->Valtoken();
            plainAfterAll = true;
        }
    }

    // The settings file is private to the user (TIniFile writes it 0600).
    TIniFile ini(iniFileName);
    if (type == stEmail)
        ini.WriteString(kSignin, kEmail, ZumoFs->Email());
    else
        ini.DeleteKey(kSignin, kEmail);
    if (plainAfterAll)
        ini.WriteInteger(kSignin, kType, stToken);
    // In the keyring when one runs, else in the file.
    WriteSecret(ini, kSignin, kValtoken, keptToken);
    ini.UpdateFile();
}

// Forgets the token, has the whole cache deleted when the window goes, and ends the program.
void TExplorerForm::Act_SignoutExecute() {
    if (!ZumoFs->Enabled())
        return;
    if (MsgDlg(IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("Signout")),
               mtConfirmation, TMsgDlgButtons{mbYes, mbCancel}, this) != mrYes)
        return;
    SetScreenCursor(Qt::WaitCursor);
    {
        TIniFile ini(ZumoFs->IniFileName());
        RemoveSecret(ini, kSignin, kValtoken);
        ini.UpdateFile();
    }
    ZumoFs->ExtOptions().WriteBool(QStringLiteral("DeleteCacheTempAll"), true);
    SetScreenCursor(Qt::ArrowCursor);
    close();
}
