/*
 * Builds the PIN setting dialog with two masked fields that share one change handler, so OK is
 * checked again whenever either field changes. An event filter on the first field catches Enter.
 * While that field is not blank, Enter moves the focus to the retype field instead of pressing OK.
 */
#include "ui/PinSetupForm.h"

#include "common/TextUtils.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "ui/LabeledEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TPinSetupForm::TPinSetupForm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("PinSetupForm"));
    setWindowTitle(QStringLiteral("PIN Code Setting"));
    auto* layout = new QVBoxLayout(this);
    LabeledEdit_PinCode =
        NewLabeledEdit(this, layout, "LabeledEdit_PinCode", QStringLiteral("&PIN Code:"), true);
    LabeledEdit_RetypePinCode = NewLabeledEdit(this, layout, "LabeledEdit_RetypePinCode",
                                               QStringLiteral("&Retype PIN Code:"), true);
    Button_Ok = NewDialogButtons(this, layout, "Button_Ok", QStringLiteral("OK"));
    LabeledEdit_PinCode->setMinimumWidth(200);
    connect(LabeledEdit_PinCode, &QLineEdit::textChanged, this,
            &TPinSetupForm::LabeledEdit_PinCodeChange);
    connect(LabeledEdit_RetypePinCode, &QLineEdit::textChanged, this,
            &TPinSetupForm::LabeledEdit_PinCodeChange);
    // Only the first field is filtered; Enter in the retype field still reaches the default
    // button.
    LabeledEdit_PinCode->installEventFilter(this);
    FormCreate();
    LabeledEdit_PinCodeChange();
    setFixedSize(sizeHint());
}

void TPinSetupForm::FormCreate() {
    IniResourceLoad(this, QStringLiteral("PinCodeSettingForm"));
}

void TPinSetupForm::LabeledEdit_PinCodeChange() {
    const QString pin = LabeledEdit_PinCode->text();
    // Both entries are trimmed before they are compared, so " 1234" and "1234 " are equal. Only
    // the first entry needs the blank test, since an equal second entry is then not blank either.
    Button_Ok->setEnabled(StrIsNotNull(pin, true) &&
                          TrimBlanks(pin) == TrimBlanks(LabeledEdit_RetypePinCode->text()));
}

bool TPinSetupForm::LabeledEdit_PinCodeKeyPress(int AKey) {
    // Enter on a blank first field is left to the edit box and the dialog, where OK is disabled at
    // that moment.
    if ((AKey != Qt::Key_Return && AKey != Qt::Key_Enter) ||
        !StrIsNotNull(LabeledEdit_PinCode->text(), true))
        return false;
    // Moves to the next widget in tab order, which is the retype field because it was created
    // right after.
    focusNextChild();
    return true;
}

bool TPinSetupForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Returning true keeps the key press from the edit box, so the dialog never takes this Enter
    // as a press of OK.
    if (AWatched == LabeledEdit_PinCode && AEvent->type() == QEvent::KeyPress &&
        LabeledEdit_PinCodeKeyPress(static_cast<QKeyEvent*>(AEvent)->key()))
        return true;
    return QDialog::eventFilter(AWatched, AEvent);
}

void TPinSetupForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    if (AEvent->spontaneous())
        return;
    repaint();
    MoveMouseCursorToDefaultButton(this);
}

bool PinSetupFormShowModal(QString& varPin, QWidget* AOwner) {
    TPinSetupForm form(AOwner ? AOwner : ApplicationMainForm());
    form.LabeledEdit_PinCodeChange();
    if (form.exec() != QDialog::Accepted)
        return false;
    varPin = TrimBlanks(form.LabeledEdit_PinCode->text());
    return true;
}
