/*
 * Builds the PIN entry dialog from the shared labelled-edit pieces, with a failure note that
 * PinInputFormShowModal fills when the previous PIN was wrong. LabeledEdit_PinCodeInputChange sets
 * OK from the edit box's text. It runs at construction, again before the dialog shows and on each
 * change.
 */
#include "ui/PinInputForm.h"

#include "common/TextUtils.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "ui/LabeledEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TPinInputForm::TPinInputForm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("PinInputForm"));
    setWindowTitle(QStringLiteral("PIN Code"));
    auto* layout = new QVBoxLayout(this);
    LabeledEdit_PinCodeInput = NewLabeledEdit(this, layout, "LabeledEdit_PinCodeInput",
                                              QStringLiteral("&PIN Code:"), true);
    Label_Failure = NewNoteLabel(this, layout, "Label_Failure");
    Button_Ok = NewDialogButtons(this, layout, "Button_Ok", QStringLiteral("OK"));
    LabeledEdit_PinCodeInput->setMinimumWidth(200);
    connect(LabeledEdit_PinCodeInput, &QLineEdit::textChanged, this,
            &TPinInputForm::LabeledEdit_PinCodeInputChange);
    FormCreate();
    LabeledEdit_PinCodeInputChange();
    setFixedSize(sizeHint());
}

void TPinInputForm::FormCreate() {
    IniResourceLoad(this, QStringLiteral("PinCodeForm"));
}

void TPinInputForm::LabeledEdit_PinCodeInputChange() {
    Button_Ok->setEnabled(StrIsNotNull(LabeledEdit_PinCodeInput->text(), true));
}

void TPinInputForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    if (AEvent->spontaneous())
        return;
    repaint();
    MoveMouseCursorToDefaultButton(this);
    // Queued, so the focus is set after this event has been handled and the dialog is on screen.
    QMetaObject::invokeMethod(
        this, [this] { LabeledEdit_PinCodeInput->setFocus(); }, Qt::QueuedConnection);
}

bool PinInputFormShowModal(QString& varPin, QWidget* AOwner, bool AWrongBefore) {
    // Emptied first, so a cancelled dialog never leaves an earlier value in varPin.
    varPin.clear();
    TPinInputForm form(AOwner ? AOwner : ApplicationMainForm());
    form.LabeledEdit_PinCodeInputChange();
    if (AWrongBefore) {
        // The note is held to the edit box's width so that a long message wraps instead of
        // widening the dialog.
        form.Label_Failure->setMaximumWidth(form.LabeledEdit_PinCodeInput->minimumWidth());
        SetNote(form.Label_Failure,
                IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("WrongPin")));
        // Taken again because the note now shows and the size fixed in the constructor did not
        // count it.
        form.setFixedSize(form.sizeHint());
    }
    if (form.exec() != QDialog::Accepted)
        return false;
    varPin = TrimBlanks(form.LabeledEdit_PinCodeInput->text());
    return true;
}
