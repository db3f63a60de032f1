// The sign-in, PIN entry and PIN setting dialogs on their own: their controls, the rules that
// enable their OK buttons, what they give back, the Enter key of the PIN setting, and their
// language sections.
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "ui/PinInputForm.h"
#include "ui/PinSetupForm.h"
#include "ui/SigninForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace zumotest;

namespace {

// Fixture for the three dialogs built directly, with helpers that read a field's label and whether
// the field is masked.
class SigninDialogsTest : public UiTest {
protected:
    // The label that belongs to a labelled edit box.
    static QString LabelOf(const QWidget& ADialog, const QLineEdit* AEdit) {
        // A labelled edit's caption is the QLabel whose buddy is that edit; "<no label>" comes
        // back when there is none, so a missing buddy fails the comparison instead of matching an
        // empty text.
        for (const QLabel* label : ADialog.findChildren<QLabel*>()) {
            if (label->buddy() == AEdit)
                return label->text();
        }
        return QStringLiteral("<no label>");
    }
    static bool Masked(const QLineEdit* AEdit) {
        // Masked means password echo and also a '*' as the style's password character, not the
        // echo mode alone.
        return AEdit->echoMode() == QLineEdit::Password &&
               AEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, AEdit) ==
                   '*';
    }
};

TEST_F(SigninDialogsTest, ControlsTitlesAndMasks) {
    TSigninForm signin;
    EXPECT_EQ(signin.windowTitle(), QStringLiteral("Sign-in"));
    EXPECT_EQ(LabelOf(signin, signin.LabeledEdit_Email), QStringLiteral("e-&mail:"));
    EXPECT_EQ(LabelOf(signin, signin.LabeledEdit_Password), QStringLiteral("&Password:"));
    EXPECT_FALSE(Masked(signin.LabeledEdit_Email));
    EXPECT_TRUE(Masked(signin.LabeledEdit_Password));
    EXPECT_EQ(signin.Button_Signin->text(), QStringLiteral("&Signin"));
    EXPECT_TRUE(signin.Button_Signin->isDefault());
    EXPECT_EQ(Child<QPushButton>(signin, "Button_Cancel")->text(), QStringLiteral("Cancel"));
    // Equal minimum and maximum sizes mean the sign-in dialog cannot be resized.
    EXPECT_EQ(signin.minimumSize(), signin.maximumSize());

    TPinInputForm pin;
    EXPECT_EQ(pin.windowTitle(), QStringLiteral("PIN Code"));
    EXPECT_EQ(LabelOf(pin, pin.LabeledEdit_PinCodeInput), QStringLiteral("&PIN Code:"));
    EXPECT_TRUE(Masked(pin.LabeledEdit_PinCodeInput));
    EXPECT_EQ(pin.Button_Ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(pin.Button_Ok->isDefault());

    TPinSetupForm setup;
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("PIN Code Setting"));
    EXPECT_EQ(LabelOf(setup, setup.LabeledEdit_PinCode), QStringLiteral("&PIN Code:"));
    EXPECT_EQ(LabelOf(setup, setup.LabeledEdit_RetypePinCode), QStringLiteral("&Retype PIN Code:"));
    EXPECT_TRUE(Masked(setup.LabeledEdit_PinCode));
    EXPECT_TRUE(Masked(setup.LabeledEdit_RetypePinCode));
    EXPECT_TRUE(setup.Button_Ok->isDefault());
}

TEST_F(SigninDialogsTest, SigninNeedsAnAddressWithAnAtAfterItsFirstCharacterAndAPassword) {
    struct Case {
        const char* Email;
        const char* Password;
        bool Enabled;
    };
    // The address is checked after trimming and needs an '@' after its first character, so "a@"
    // passes and "  @zumo.test" fails; the password needs one character that is not a space.
    const Case cases[] = {
        {"demo@zumo.test", "secret", true},
        {"a@", "x", true},
        {"  a@b  ", "x", true},
        {"@zumo.test", "secret", false},
        {"  @zumo.test", "secret", false},
        {"demo.zumo.test", "secret", false},
        {"", "secret", false},
        {"demo@zumo.test", "", false},
        {"demo@zumo.test", "   ", false},
        {"demo@zumo.test", " x ", true},
    };
    // One dialog serves every case; each case sets both texts, so the button reflects only that
    // case.
    TSigninForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Email) + " / " + c.Password);
        form.LabeledEdit_Email->setText(QString::fromUtf8(c.Email));
        form.LabeledEdit_Password->setText(QString::fromUtf8(c.Password));
        EXPECT_EQ(form.Button_Signin->isEnabled(), c.Enabled);
    }
}

TEST_F(SigninDialogsTest, SigninGivesBackTheTextsAsTypedAndFocusesTheFirstEmptyField) {
    struct Case {
        QString Email;
        const char* Focused;
    };
    // Focus goes to the first empty field: the e-mail field when no address is passed in, the
    // password field when one is.
    for (const Case& c : {Case{QString(), "LabeledEdit_Email"},
                          Case{QStringLiteral("demo@zumo.test"), "LabeledEdit_Password"}}) {
        SCOPED_TRACE(c.Focused);
        QString email = c.Email;
        QString password;
        bool checked = false;
        // The checked flag proves that the callback ran before the dialog closed.
        WhenModalShown([&](QWidget* ADialog) {
            EXPECT_TRUE(waitFor([&] {
                return QApplication::focusWidget() &&
                       QApplication::focusWidget()->objectName() == QLatin1String(c.Focused);
            }));
            auto* form = qobject_cast<TSigninForm*>(ADialog);
            ASSERT_NE(form, nullptr);
            // The button starts disabled because the password is empty in both cases.
            EXPECT_FALSE(form->Button_Signin->isEnabled());
            form->LabeledEdit_Email->setText(QStringLiteral(" demo@zumo.test "));
            form->LabeledEdit_Password->setText(QStringLiteral(" secret "));
            checked = true;
            form->Button_Signin->click();
        });
        ASSERT_TRUE(SigninFormShowModal(email, password));
        EXPECT_TRUE(checked);
        // The returned texts keep their spaces, although trimming decides whether the button is
        // enabled.
        EXPECT_EQ(email, QStringLiteral(" demo@zumo.test "));
        EXPECT_EQ(password, QStringLiteral(" secret "));
    }
    // Cancel has to leave both output arguments as they were.
    QString email = QStringLiteral("kept@zumo.test");
    QString password = QStringLiteral("kept");
    WhenModalShown([](QWidget* ADialog) {
        qobject_cast<QDialog*>(ADialog)->findChild<QPushButton*>("Button_Cancel")->click();
    });
    EXPECT_FALSE(SigninFormShowModal(email, password));
    EXPECT_EQ(email, QStringLiteral("kept@zumo.test"));
    EXPECT_EQ(password, QStringLiteral("kept"));
}

TEST_F(SigninDialogsTest, PinEntryNeedsAPinAndGivesItBackTrimmed) {
    TPinInputForm form;
    // Spaces alone leave OK disabled; any other text, spaces included, enables it.
    for (const auto& [text, enabled] :
         {std::pair{"", false}, {"   ", false}, {" 1 ", true}, {"pin code", true}}) {
        form.LabeledEdit_PinCodeInput->setText(QString::fromUtf8(text));
        EXPECT_EQ(form.Button_Ok->isEnabled(), enabled) << text;
    }

    // The dialog opens empty whatever pin holds.
    QString pin = QStringLiteral("old");
    WhenModalShown([](QWidget* ADialog) {
        auto* dialog = qobject_cast<TPinInputForm*>(ADialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->LabeledEdit_PinCodeInput->text().isEmpty());
        EXPECT_FALSE(dialog->Button_Ok->isEnabled());
        EXPECT_TRUE(waitFor([&] { return dialog->LabeledEdit_PinCodeInput->hasFocus(); }));
        dialog->LabeledEdit_PinCodeInput->setText(QStringLiteral("  12 34  "));
        dialog->Button_Ok->click();
    });
    ASSERT_TRUE(PinInputFormShowModal(pin));
    // Only the ends are trimmed; the inner space stays.
    EXPECT_EQ(pin, QStringLiteral("12 34"));

    // Rejecting empties pin, unlike Cancel in the sign-in dialog, which keeps its arguments.
    WhenModalShown([](QWidget* ADialog) { qobject_cast<QDialog*>(ADialog)->reject(); });
    EXPECT_FALSE(PinInputFormShowModal(pin));
    EXPECT_TRUE(pin.isEmpty());
}

TEST_F(SigninDialogsTest, PinSettingNeedsTheSamePinTwiceOnceTrimmed) {
    struct Case {
        const char* Pin;
        const char* Retype;
        bool Enabled;
    };
    // Both fields are compared after trimming and with case, so "1234 " matches "1234" while "abc"
    // does not match "ABC"; two blank fields never enable OK.
    const Case cases[] = {
        {"1234", "1234", true}, {"1234 ", "1234", true}, {" abc", "abc  ", true},
        {"abc", "ABC", false},  {"1234", "123", false},  {"", "", false},
        {"   ", "   ", false},  {"1234", "", false},
    };
    TPinSetupForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Pin) + " / " + c.Retype);
        form.LabeledEdit_PinCode->setText(QString::fromUtf8(c.Pin));
        form.LabeledEdit_RetypePinCode->setText(QString::fromUtf8(c.Retype));
        EXPECT_EQ(form.Button_Ok->isEnabled(), c.Enabled);
    }

    QString pin;
    WhenModalShown([](QWidget* ADialog) {
        auto* dialog = qobject_cast<TPinSetupForm*>(ADialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->Button_Ok->isEnabled());
        // Focus is set and awaited so that the key clicks reach the first field.
        dialog->LabeledEdit_PinCode->setFocus();
        ASSERT_TRUE(waitFor([&] { return dialog->LabeledEdit_PinCode->hasFocus(); }));
        // Enter in a blank first field does not move on (and OK is off).
        QTest::keyClick(dialog->LabeledEdit_PinCode, Qt::Key_Return);
        EXPECT_TRUE(dialog->LabeledEdit_PinCode->hasFocus());
        EXPECT_TRUE(dialog->isVisible());
        // With a PIN it moves on to the second field instead of pressing OK.
        QTest::keyClicks(dialog->LabeledEdit_PinCode, QStringLiteral("77 "));
        QTest::keyClick(dialog->LabeledEdit_PinCode, Qt::Key_Return);
        EXPECT_TRUE(dialog->LabeledEdit_RetypePinCode->hasFocus());
        EXPECT_TRUE(dialog->isVisible());
        // Both fields now trim to 77, so Enter in the second field presses OK.
        QTest::keyClicks(dialog->LabeledEdit_RetypePinCode, QStringLiteral("77"));
        QTest::keyClick(dialog->LabeledEdit_RetypePinCode, Qt::Key_Return);
    });
    ASSERT_TRUE(PinSetupFormShowModal(pin));
    // The trailing space typed in the first field is not returned.
    EXPECT_EQ(pin, QStringLiteral("77"));
}

TEST_F(SigninDialogsTest, LanguageSectionsApplyToEachDialog) {
    // Each dialog reads its own section of the language file, and keys missing from a section keep
    // their default texts.
    WriteTextFile(Path(QStringLiteral("bin/zumoviewer.lng")),
                  "[SigninForm]\n_Caption=Anmelden\nEmail=E-&Mail:\nSignin=&Anmelden\n"
                  "Cancel=Abbrechen\n"
                  "[PinCodeForm]\n_Caption=PIN\nPinCodeInput=PIN-&Code:\nOk=Gut\n"
                  "[PinCodeSettingForm]\nRetypePinCode=PIN &wiederholen:\n");
    TSigninForm signin;
    EXPECT_EQ(signin.windowTitle(), QStringLiteral("Anmelden"));
    EXPECT_EQ(LabelOf(signin, signin.LabeledEdit_Email), QStringLiteral("E-&Mail:"));
    // The section has no Password key, so the default label stays.
    EXPECT_EQ(LabelOf(signin, signin.LabeledEdit_Password), QStringLiteral("&Password:"));
    EXPECT_EQ(signin.Button_Signin->text(), QStringLiteral("&Anmelden"));
    EXPECT_EQ(Child<QPushButton>(signin, "Button_Cancel")->text(), QStringLiteral("Abbrechen"));
    TPinInputForm pin;
    EXPECT_EQ(pin.windowTitle(), QStringLiteral("PIN"));
    EXPECT_EQ(LabelOf(pin, pin.LabeledEdit_PinCodeInput), QStringLiteral("PIN-&Code:"));
    EXPECT_EQ(pin.Button_Ok->text(), QStringLiteral("Gut"));
    TPinSetupForm setup;
    // The PinCodeForm caption does not reach the setting dialog, whose own section has no
    // _Caption.
    EXPECT_EQ(setup.windowTitle(), QStringLiteral("PIN Code Setting"));
    EXPECT_EQ(LabelOf(setup, setup.LabeledEdit_RetypePinCode), QStringLiteral("PIN &wiederholen:"));
}

} // namespace
