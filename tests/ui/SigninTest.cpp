// The sign-in flow of the main window against a real demo zumoserver: by the dialog (and what is
// kept afterwards for each saved type), by the stored token, by the token under a PIN, by the
// desktop client's token on a first run; the failure paths; sign-out.
#include "BrowseTestSupport.h"
#include "common/FileUtils.h"
#include "common/IniFile.h"
#include "common/widgets/MsgDlgForm.h"
#include "crypto/KelvoAES.h"
#include "transfer/ZumoTransferContinue.h"
#include "ui/SetupForm.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTimer>

using namespace zumotest;

namespace {

class SigninTest : public BrowseTest {
protected:
    // The sign-in command, with the dialogs answered by the steps.
    static std::unique_ptr<ModalScript> SignIn(TExplorerForm& AForm,
                                               std::vector<ModalScript::Step> ASteps) {
        auto script = std::make_unique<ModalScript>(std::move(ASteps));
        Child<QAction>(AForm, "Act_Signin")->trigger();
        // The questions to the service run beside the window; the flow ends after the last.
        EXPECT_TRUE(waitFor([&] { return script->Done() && !AForm.CommandRunning(); },
                            std::chrono::seconds(120)));
        return script;
    }
    std::unique_ptr<TExplorerForm> ShownForm(const QString& ASettings) {
        WriteSettings(ASettings);
        auto form = NewForm();
        ShowForm(*form);
        return form;
    }
    QString Kept(const char* AKey, const QString& ADefault = QStringLiteral("<none>")) const {
        return TIniFile(InstalledIni())
            .ReadString(QStringLiteral("Signin"), QLatin1String(AKey), ADefault);
    }
    static void ExpectSignedInAtTheRoot(TExplorerForm& AForm) {
        ASSERT_TRUE(AForm.ZumoFileSystem()->Enabled());
        EXPECT_EQ(Node(AForm, {})->text(), Server().demoEmail());
        ASSERT_TRUE(WaitIdle(AForm));
        EXPECT_EQ(AForm.CurrentZumoItem(), nullptr);
        EXPECT_EQ(RowNames(AForm), QStringList({"Home Dock", "Travel Dock"}));
    }
};

// After a sign-in through the dialog, "Signin"/"Type" decides what the settings file keeps.
TEST_F(SigninTest, DialogSigninKeepsWhatTheSavedTypeSays) {
    struct Case {
        const char* Name;
        int Type;
        std::vector<ModalScript::Step> After; // dialogs after the sign-in dialog
        int TypeAfter;
        QString Email;         // "<none>": not kept
        const char* TokenKind; // "none", "plain" or a PIN the token is encrypted under
    };
    const QString none = QStringLiteral("<none>");
    const Case cases[] = {
        {"nothing", 0, {}, 0, none, "none"},
        {"e-mail", 1, {}, 1, Server().demoEmail(), "none"},
        {"token", 2, {}, 2, none, "plain"},
        {"token with PIN",
         3,
         {PinSetupWith(QStringLiteral("pin 7 "), QStringLiteral(" pin 7"))},
         3,
         none,
         "pin 7"},
        {"PIN declined", 3, {Cancel(), ClickButton(QStringLiteral("OK"))}, 2, none, "plain"},
        {"unknown type", 7, {}, 7, none, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto form =
            ShownForm(QStringLiteral("[Signin]\nType=%1\nEmail=old@example.com\n").arg(c.Type));
        std::vector<ModalScript::Step> steps{
            SigninWith(Server().demoEmail(), Server().demoPassword())};
        steps.insert(steps.end(), c.After.begin(), c.After.end());
        const auto script = SignIn(*form, steps);
        EXPECT_TRUE(script->Done());
        EXPECT_EQ(script->Unexpected(), 0);
        ExpectSignedInAtTheRoot(*form);

        const QString token = form->ZumoFileSystem()->Valtoken();
        EXPECT_EQ(Kept("Type").toInt(), c.TypeAfter);
        EXPECT_EQ(Kept("Email"), c.Email);
        const QString kept = Kept("Valtoken");
        if (QByteArray(c.TokenKind) == "none") {
            EXPECT_EQ(kept, none);
        } else if (QByteArray(c.TokenKind) == "plain") {
            EXPECT_EQ(kept, token);
        } else {
            EXPECT_NE(kept, token);
            EXPECT_FALSE(kept.contains(token));
            EXPECT_EQ(TKelvoAES(QString::fromUtf8(c.TokenKind).trimmed()).DecodeString(kept),
                      token);
        }
        // The settings file is the user's alone.
        EXPECT_EQ(QFile::permissions(InstalledIni()) & 0x0077, 0);
    }
}

TEST_F(SigninTest, StoredTokenSignsInWithoutAnyDialog) {
    const QString token = DemoToken();
    auto form = ShownForm(QStringLiteral("[Signin]\nType=2\nValtoken=%1\n").arg(token));
    StatusRecorder status(*form);
    const auto script = SignIn(*form, {});
    EXPECT_EQ(script->Unexpected(), 0);
    // The commands follow at once.
    EXPECT_FALSE(Child<QAction>(*form, "Act_Signin")->isEnabled());
    EXPECT_TRUE(Child<QAction>(*form, "Act_Signout")->isEnabled());
    ExpectSignedInAtTheRoot(*form);
    EXPECT_EQ(status.Texts().value(0), QStringLiteral("Sign-in(Token)..."));
    EXPECT_EQ(status.Texts().value(1), QStringLiteral("Read Directory..."));
    // A token sign-in keeps nothing new.
    EXPECT_EQ(Kept("Valtoken"), token);
    EXPECT_EQ(Kept("Email"), QStringLiteral("<none>"));
    // Server-side transfers of the last run are followed again shortly.
    EXPECT_TRUE(Child<QTimer>(*form, "TransferContinueTimer")->isActive());
    // Signed in already: the command does nothing.
    const auto again = SignIn(*form, {});
    EXPECT_EQ(again->Unexpected(), 0);
}

TEST_F(SigninTest, WithoutTransferMonitoringTheRecordOfTheLastRunIsDeleted) {
    const QString token = DemoToken();
    auto form =
        ShownForm(QStringLiteral("[Signin]\nType=2\nValtoken=%1\n[ExtOptions]\nTransferMonitor=0\n")
                      .arg(token));
    // The record is named after the account, which is known once signed in.
    TZumoFileSystem4 probe(InstalledIni());
    ASSERT_TRUE(probe.SignIn(token));
    const QString record = TransferContinueFileName(probe);
    WriteTextFile(record, "[Transfer0]\nProgressId=1\n");
    const auto script = SignIn(*form, {});
    ExpectSignedInAtTheRoot(*form);
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_FALSE(Child<QTimer>(*form, "TransferContinueTimer")->isActive());
}

TEST_F(SigninTest, PinProtectedTokenAsksThePinUntilItIsRight) {
    const QString token = DemoToken();
    const QString sealed = TKelvoAES(QStringLiteral("2468")).EncodeString(token);
    auto form = ShownForm(QStringLiteral("[Signin]\nType=3\nValtoken=%1\n").arg(sealed));
    // From the second asking on, the dialog says that the PIN before was wrong.
    const auto pin = [](const char* APin, bool AWrongBefore) -> ModalScript::Step {
        return [=](QWidget* ADialog) {
            const auto* note = ADialog->findChild<QLabel*>("Label_Failure");
            EXPECT_EQ(note->isVisibleTo(ADialog), AWrongBefore);
            EXPECT_EQ(note->text(), AWrongBefore ? QStringLiteral("The PIN is wrong.") : QString());
            PinWith(QLatin1String(APin))(ADialog);
        };
    };
    const auto script =
        SignIn(*form, {pin("1111", false), pin("8642", true), pin("  2468 ", true)});
    EXPECT_TRUE(script->Done());
    EXPECT_EQ(script->Unexpected(), 0);
    ExpectSignedInAtTheRoot(*form);
    EXPECT_EQ(form->ZumoFileSystem()->Valtoken(), token);
    EXPECT_EQ(Kept("Valtoken"), sealed);
}

TEST_F(SigninTest, CancelledPinGoesOnToTheSigninDialog) {
    const QString sealed = TKelvoAES(QStringLiteral("2468")).EncodeString(DemoToken());
    auto form = ShownForm(QStringLiteral("[Signin]\nType=3\nEmail=%1\nValtoken=%2\n")
                              .arg(Server().demoEmail(), sealed));
    const int before = Requests(QStringLiteral("getUser"));
    const auto script =
        SignIn(*form, {Cancel(), Cancel([](QWidget* ADialog) {
                           EXPECT_EQ(ADialog->objectName(), "SigninForm");
                           EXPECT_EQ(ADialog->findChild<QLineEdit*>("LabeledEdit_Email")->text(),
                                     Server().demoEmail());
                       })});
    EXPECT_TRUE(script->Done());
    EXPECT_FALSE(form->ZumoFileSystem()->Enabled());
    EXPECT_TRUE(Child<QAction>(*form, "Act_Signin")->isEnabled());
    EXPECT_EQ(Requests(QStringLiteral("getUser")), before);
    // Nothing was kept or removed.
    EXPECT_EQ(Kept("Valtoken"), sealed);
}

// A stored token the service refuses, and one it cannot check (the service failing): the
// dialog follows, pre-filled with the kept e-mail address.
TEST_F(SigninTest, RefusedOrUncheckedTokenOffersTheDialogWithTheKeptEmail) {
    for (const bool serviceDown : {false, true}) {
        SCOPED_TRACE(serviceDown ? "service down" : "token refused");
        auto form = ShownForm(
            QStringLiteral("[Signin]\nType=2\nEmail=%1\nValtoken=%2\n")
                .arg(Server().demoEmail(), serviceDown ? DemoToken() : QStringLiteral("no-such")));
        if (serviceDown) {
            ASSERT_TRUE(Server().setFaults({.status = 503}));
        }
        const auto inspect = [](QWidget* ADialog) {
            EXPECT_EQ(ADialog->findChild<QLineEdit*>("LabeledEdit_Email")->text(),
                      Server().demoEmail());
            EXPECT_TRUE(ADialog->findChild<QLineEdit*>("LabeledEdit_Password")->text().isEmpty());
            Server().clearFaults();
        };
        const auto script =
            SignIn(*form, {SigninWith(Server().demoEmail(), Server().demoPassword(), inspect)});
        EXPECT_TRUE(script->Done());
        ExpectSignedInAtTheRoot(*form);
        // The dialog was used: type 2 keeps the new token and drops the e-mail address.
        EXPECT_EQ(Kept("Valtoken"), form->ZumoFileSystem()->Valtoken());
        EXPECT_EQ(Kept("Email"), QStringLiteral("<none>"));
    }
}

TEST_F(SigninTest, TypeOneNeverTriesAKeptToken) {
    auto form = ShownForm(QStringLiteral("[Signin]\nType=1\nEmail=%1\nValtoken=%2\n")
                              .arg(Server().demoEmail(), DemoToken()));
    const int before = Requests(QStringLiteral("getUser"));
    const auto script = SignIn(
        *form, {SigninWith(Server().demoEmail(), Server().demoPassword(), [](QWidget* ADialog) {
            EXPECT_EQ(ADialog->findChild<QLineEdit*>("LabeledEdit_Email")->text(),
                      Server().demoEmail());
        })});
    EXPECT_TRUE(script->Done());
    ExpectSignedInAtTheRoot(*form);
    EXPECT_EQ(Requests(QStringLiteral("getUser")), before);
    EXPECT_EQ(Kept("Valtoken"), QStringLiteral("<none>"));
    EXPECT_EQ(Kept("Email"), Server().demoEmail());
}

// Eleven failed attempts in all, each dialog showing the attempt before and why it failed; then
// the window stays signed out and the command stays available.
TEST_F(SigninTest, ElevenFailedAttemptsLeaveTheWindowSignedOut) {
    auto form = ShownForm(QStringLiteral("[Signin]\nType=0\n"));
    StatusRecorder status(*form);
    std::vector<ModalScript::Step> steps;
    for (int i = 1; i <= 11; ++i) {
        steps.push_back(SigninWith(
            Server().demoEmail(), QStringLiteral("wrong %1").arg(i), [i](QWidget* ADialog) {
                EXPECT_EQ(ADialog->findChild<QLineEdit*>("LabeledEdit_Password")->text(),
                          i == 1 ? QString() : QStringLiteral("wrong %1").arg(i - 1));
                const auto* note = ADialog->findChild<QLabel*>("Label_Failure");
                EXPECT_EQ(note->isVisibleTo(ADialog), i > 1);
                EXPECT_EQ(note->text(), i == 1 ? QString()
                                               : QStringLiteral("The service refused the sign-in "
                                                                "(HTTP 401): wrong e-mail "
                                                                "address or password."));
            }));
    }
    const int before = Requests(QStringLiteral("loginUser"));
    const auto script = SignIn(*form, steps);
    EXPECT_TRUE(script->Done());
    EXPECT_EQ(script->Unexpected(), 0);
    EXPECT_EQ(Requests(QStringLiteral("loginUser")), before + 11);
    EXPECT_FALSE(form->ZumoFileSystem()->Enabled());
    EXPECT_EQ(status.Texts().count(QStringLiteral("Failed to sign-in")), 11);
    EXPECT_EQ(status.Texts().count(QStringLiteral("Sign-in...")), 11);
    EXPECT_EQ(Child<QTimer>(*form, "StatusTimer")->interval(), 2000);
    EXPECT_TRUE(waitFor([&] { return Child<QAction>(*form, "Act_Signin")->isEnabled(); }));
    EXPECT_EQ(Node(*form, {}), nullptr);
}

// No settings file yet: the desktop client's token signs in without a dialog and is not copied
// into the settings file; the next run finds the file and no longer reads it.
TEST_F(SigninTest, FirstRunSignsInWithTheDesktopClientsToken) {
    WriteTextFile(
        Path(QStringLiteral("config/zumo-registry.ini")),
        QStringLiteral("[Software\\Zumodock\\zdfs]\nvaltoken=%1\n").arg(DemoToken()).toUtf8());
    auto form = ShownForm(QString());
    // The client has read where the service is; then the file goes, as on a first run.
    ASSERT_TRUE(QFile::remove(InstalledIni()));
    StatusRecorder status(*form);
    EXPECT_EQ(SignIn(*form, {})->Unexpected(), 0);
    ExpectSignedInAtTheRoot(*form);
    EXPECT_EQ(status.Texts().value(0), QStringLiteral("Sign-in(Token)..."));
    EXPECT_EQ(Kept("Valtoken"), QStringLiteral("<none>"));
    ASSERT_TRUE(CloseForm(*form));
    form.reset();
    ASSERT_TRUE(QFile::exists(InstalledIni()));

    auto next = NewForm();
    ShowForm(*next);
    const auto again = SignIn(*next, {Cancel()});
    EXPECT_TRUE(again->Done());
    EXPECT_FALSE(next->ZumoFileSystem()->Enabled());
}

TEST_F(SigninTest, SignoutForgetsTheTokenAndEndsWithAnEmptyCache) {
    const QString token = DemoToken();
    auto form = ShownForm(QStringLiteral("[Signin]\nType=2\nEmail=%1\nValtoken=%2\n")
                              .arg(Server().demoEmail(), token));
    EXPECT_EQ(SignIn(*form, {})->Unexpected(), 0);
    ExpectSignedInAtTheRoot(*form);
    const QString cache = form->ZumoFileSystem()->CacheDirectory();
    ASSERT_TRUE(QDir(cache).exists());
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);

    const auto message = [](TMsgDlgForm* ABox) {
        EXPECT_EQ(ABox->findChild<QLabel*>("Message")->text(),
                  QStringLiteral("While signed out, you sure you want to exit the application?"));
        EXPECT_NE(ABox->Button(mbYes), nullptr);
        EXPECT_NE(ABox->Button(mbCancel), nullptr);
        EXPECT_EQ(ABox->Button(mbNo), nullptr);
    };
    {
        ModalScript script({[&](QWidget* ADialog) {
            message(qobject_cast<TMsgDlgForm*>(ADialog));
            ClickButton(QStringLiteral("Cancel"))(ADialog);
        }});
        Child<QAction>(*form, "Act_Signout")->trigger();
    }
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(Kept("Valtoken"), token);

    {
        ModalScript script({ClickButton(QStringLiteral("Yes"))});
        Child<QAction>(*form, "Act_Signout")->trigger();
    }
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Kept("Valtoken"), QStringLiteral("<none>"));
    EXPECT_EQ(Kept("Email"), Server().demoEmail());
    form.reset();
    EXPECT_FALSE(QDir(cache).exists());
}

// Choosing "Token with PIN" in the options asks for the PIN at once and keeps the token under it;
// going back to "Token" keeps it plain again without a question.
TEST_F(SigninTest, TheOptionsSigninTypeTakesEffectAtOnce) {
    auto form = SignedInForm(); // keeps a plain token (type 2)
    const QString token = form->ZumoFileSystem()->Valtoken();
    const auto chooseType = [](int AType) {
        return [AType](QWidget* ADialog) {
            auto* options = qobject_cast<TSetupForm*>(ADialog);
            ASSERT_NE(options, nullptr);
            options->ComboBox_SigninInfo->setCurrentIndex(AType);
            options->Button_Ok->click();
        };
    };
    {
        ModalScript script(
            {chooseType(3), PinSetupWith(QStringLiteral("2468"), QStringLiteral("2468"))});
        Child<QAction>(*form, "Act_Option")->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Unexpected(), 0);
    }
    EXPECT_EQ(Kept("Type").toInt(), 3);
    EXPECT_EQ(TKelvoAES(QStringLiteral("2468")).DecodeString(Kept("Valtoken")), token);
    {
        ModalScript script({chooseType(2)});
        Child<QAction>(*form, "Act_Option")->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Unexpected(), 0);
    }
    EXPECT_EQ(Kept("Type").toInt(), 2);
    EXPECT_EQ(Kept("Valtoken"), token);
}

} // namespace
