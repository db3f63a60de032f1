/*
 * Builds and runs the sign-in dialog. The constructor lays out the two edits, the note label and
 * the button row, wires both edits to one check that enables Signin, and then fixes the dialog's
 * size. SigninFormShowModal fills the edits, shows a failure note when one is given, runs the
 * dialog, and copies the texts back only when the user signs in. showEvent puts the focus on the
 * e-mail box when it is empty and otherwise on the password.
 */
#include "ui/SigninForm.h"

#include "client/HttpFailure.h"
#include "common/TextUtils.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "ui/LabeledEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TSigninForm::TSigninForm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("SigninForm"));
    setWindowTitle(QStringLiteral("Sign-in"));
    auto* layout = new QVBoxLayout(this);
    LabeledEdit_Email =
        NewLabeledEdit(this, layout, "LabeledEdit_Email", QStringLiteral("e-&mail:"), false);
    LabeledEdit_Password =
        NewLabeledEdit(this, layout, "LabeledEdit_Password", QStringLiteral("&Password:"), true);
    Label_Failure = NewNoteLabel(this, layout, "Label_Failure");
    Button_Signin = NewDialogButtons(this, layout, "Button_Signin", QStringLiteral("&Signin"));
    LabeledEdit_Email->setMinimumWidth(260);
    connect(LabeledEdit_Email, &QLineEdit::textChanged, this,
            &TSigninForm::LabeledEdit_EmailChange);
    connect(LabeledEdit_Password, &QLineEdit::textChanged, this,
            &TSigninForm::LabeledEdit_EmailChange);
    FormCreate();
    // Sets the button once for the texts present after FormCreate, before anything is typed.
    LabeledEdit_EmailChange();
    // The size is locked here, so any later change to the content (the failure note) must fix it
    // again.
    setFixedSize(sizeHint());
}

void TSigninForm::FormCreate() {
    IniResourceLoad(this, QStringLiteral("SigninForm"));
}

void TSigninForm::LabeledEdit_EmailChange() {
    const QString email = TrimBlanks(LabeledEdit_Email->text());
    // The test uses the trimmed address: " a@b" gives index 1 and enables Signin, while "@b" gives
    // index 0 and leaves it disabled.
    Button_Signin->setEnabled(!email.isEmpty() &&
                              StrIsNotNull(LabeledEdit_Password->text(), true) &&
                              email.indexOf(u'@') >= 1);
}

void TSigninForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Only a show the program itself causes moves the focus and the cursor; a show from the window
    // system leaves them where they are.
    if (AEvent->spontaneous())
        return;
    repaint();
    // After the dialog has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            (LabeledEdit_Email->text().isEmpty() ? LabeledEdit_Email : LabeledEdit_Password)
                ->setFocus();
        },
        Qt::QueuedConnection);
    MoveMouseCursorToDefaultButton(this);
}

bool SigninFormShowModal(QString& varEmail, QString& varPassword, QWidget* AOwner,
                         const QString& AFailure) {
    // Without an owner, the application's main form becomes the parent.
    TSigninForm form(AOwner ? AOwner : ApplicationMainForm());
    form.LabeledEdit_Email->setText(varEmail);
    form.LabeledEdit_Password->setText(varPassword);
    // Run directly so the button matches the given texts whether or not setText emitted a signal.
    form.LabeledEdit_EmailChange();
    if (!AFailure.isEmpty()) {
        // As wide as the boxes, as tall as the text needs.
        form.Label_Failure->setMaximumWidth(form.LabeledEdit_Email->minimumWidth());
        SetNote(form.Label_Failure, FailureSentence(AFailure));
        // Fixed again, because the note made the size hint taller than the size locked in the
        // constructor.
        form.setFixedSize(form.sizeHint());
    }
    // On cancel, varEmail and varPassword keep the values the caller passed in.
    if (form.exec() != QDialog::Accepted)
        return false;
    varEmail = form.LabeledEdit_Email->text();
    varPassword = form.LabeledEdit_Password->text();
    return true;
}
