// Signing in at start-up or on the Sign-in command (stored token, the desktop client's token on a
// first run, then the e-mail/password dialog), keeping what the options say to keep, and signing
// out (which ends the program).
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

void TExplorerForm::Act_SigninExecute() {
    if (ZumoFs->Enabled())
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
        token = ini.ReadString(kSignin, kValtoken, registryToken);
    }

    // The PIN is asked until it opens the token or the user gives up.
    if (type == stTokenWithPin && StrIsNotNull(token, true)) {
        QString pin;
        QString plain;
        do {
            if (!PinInputFormShowModal(pin, this)) {
                token.clear();
                break;
            }
            plain = TKelvoAES(pin).DecodeString(token);
            if (!plain.isEmpty())
                token = plain;
        } while (pin.isEmpty() || plain.isEmpty());
    }

    if ((type == stToken || type == stTokenWithPin) && !token.isEmpty()) {
        StatusText(StatusBarText(QStringLiteral("SigninToken")), 0);
        SetScreenCursor(Qt::WaitCursor);
    }
    bool dialogUsed = false;
    if (type < stToken || !ZumoFs->SignIn(token)) {
        SetScreenCursor(Qt::ArrowCursor);
        dialogUsed = true;
        QString password;
        for (int attempt = 1;; ++attempt) {
            if (!SigninFormShowModal(email, password, this))
                break;
            SetScreenCursor(Qt::WaitCursor);
            StatusText(StatusBarText(QStringLiteral("SigninTry")), 0);
            if (ZumoFs->SignIn(email, password)) {
                StatusText(StatusBarText(QStringLiteral("SigninSuccess")), 2);
                break;
            }
            StatusText(StatusBarText(QStringLiteral("SigninFailed")), 2);
            SetScreenCursor(Qt::ArrowCursor);
            if (attempt >= kSigninAttempts)
                break;
        }
    }
    if (!ZumoFs->Enabled())
        return;

    ChangeState();
    if (dialogUsed)
        SaveSigninInfo();
    ResetDirTree(ZumoFs->Email());
    SetCurrentZumoItem(nullptr);
    ChangeDirectory(nullptr, true, false, false);
    if (FTransferContinue)
        TransferContinueTimer->start();
    else
        DeleteTransferContinueFile(*ZumoFs);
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
    if (keptToken.isEmpty())
        ini.DeleteKey(kSignin, kValtoken);
    else
        ini.WriteString(kSignin, kValtoken, keptToken);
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
        ini.DeleteKey(kSignin, kValtoken);
        ini.UpdateFile();
    }
    ZumoFs->ExtOptions().WriteBool(QStringLiteral("DeleteCacheTempAll"), true);
    SetScreenCursor(Qt::ArrowCursor);
    close();
}
