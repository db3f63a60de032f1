/*
 * Builds the rename dialog and keeps OK in step with the typed name. Each edit trims the text,
 * shows the fault text from ZumoNameFault under it, and enables OK only for a faultless name that
 * differs from the trimmed current one. The constructor runs that check once itself, because an
 * empty starting name causes no textChanged, so OK starts disabled. RenameFormShowModal returns
 * the trimmed text only on OK.
 */
#include "ui/RenameForm.h"

#include "common/TextUtils.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "ui/LabeledEdit.h"
#include "ui/NameFault.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TRenameForm::TRenameForm(const QString& AName, bool AIsDir, QWidget* AParent)
    : QDialog(AParent), FIsDir(AIsDir), FDefName(TrimBlanks(AName)) {
    setObjectName(QStringLiteral("RenameForm"));
    setWindowTitle(QStringLiteral("Rename"));
    auto* layout = new QVBoxLayout(this);
    LabeledEdit_NewName =
        NewLabeledEdit(this, layout, "LabeledEdit_NewName", QStringLiteral("&New Name:"), false);
    Label_NameFault = NewNameFaultLabel(this, layout);
    Button_OK = NewDialogButtons(this, layout, "Button_OK", QStringLiteral("OK"));
    LabeledEdit_NewName->setMinimumWidth(300);
    connect(LabeledEdit_NewName, &QLineEdit::textChanged, this,
            &TRenameForm::LabeledEdit_NewNameChange);
    IniResourceLoad(this, QStringLiteral("RenameForm"));
    LabeledEdit_NewName->setText(FDefName);
    LabeledEdit_NewNameChange();
    setFixedSize(sizeHint());
}

void TRenameForm::LabeledEdit_NewNameChange() {
    const QString name = TrimBlanks(LabeledEdit_NewName->text());
    const std::optional<TZumoNameFault> fault = ZumoNameFault(name);
    Label_NameFault->setText(fault ? NameFaultText(*fault) : QString());
    Button_OK->setEnabled(!fault && name != FDefName);
}

// A file's name is selected up to its extension, so that typing replaces only the name.
void TRenameForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Only a show sent by the program, not one from the window system such as a restore, moves the
    // cursor and resets the selection.
    if (AEvent->spontaneous())
        return;
    repaint();
    MoveMouseCursorToDefaultButton(this);
    LabeledEdit_NewName->setFocus();
    if (!FIsDir) {
        const QString text = LabeledEdit_NewName->text();
        const qsizetype dot = text.lastIndexOf(u'.');
        // For "report.tar.gz" the last dot is at 10 of 13 characters, so extension is 3 and
        // "report.tar" is selected. With no dot the whole name is selected.
        const qsizetype extension = dot < 0 ? 0 : text.size() - dot;
        LabeledEdit_NewName->setSelection(0, int(text.size() - extension));
    }
}

bool RenameFormShowModal(QString& varName, bool AIsDir, QWidget* AOwner) {
    TRenameForm form(varName, AIsDir, AOwner ? AOwner : ApplicationMainForm());
    if (form.exec() != QDialog::Accepted)
        return false;
    varName = TrimBlanks(form.LabeledEdit_NewName->text());
    return true;
}
