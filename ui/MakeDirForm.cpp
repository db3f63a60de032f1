/*
 * Builds the new-folder dialog and checks the name on every edit. The constructor lays out the
 * edit box, the fault line and the buttons, loads the language file's texts and runs the check
 * once. MakeDirFormShowModal runs the dialog modally and hands back the trimmed name.
 */
#include "ui/MakeDirForm.h"

#include "client/ZumoItemList.h"
#include "common/FileUtils.h"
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

TMakeDirForm::TMakeDirForm(const TZumoItemList* AItems, QWidget* AParent)
    : QDialog(AParent), FZumoList(AItems) {
    setObjectName(QStringLiteral("MakeDirForm"));
    setWindowTitle(QStringLiteral("Make Directory"));
    auto* layout = new QVBoxLayout(this);
    LabeledEdit_CreateDirName = NewLabeledEdit(this, layout, "LabeledEdit_CreateDirName",
                                               QStringLiteral("&New Directory Name:"), false);
    Label_NameFault = NewNameFaultLabel(this, layout);
    Button_Ok = NewDialogButtons(this, layout, "Button_Ok", QStringLiteral("OK"));
    LabeledEdit_CreateDirName->setMinimumWidth(320);
    connect(LabeledEdit_CreateDirName, &QLineEdit::textChanged, this,
            &TMakeDirForm::LabeledEdit_CreateDirNameChange);
    IniResourceLoad(this, QStringLiteral("MakeDirForm"));
    // Run by hand once, because textChanged does not fire for the starting text; OK and the fault
    // line then match that text before anything is typed.
    LabeledEdit_CreateDirNameChange();
    // The size is fixed at the layout's size hint; the fault label's ignored horizontal policy
    // keeps a long reason from widening the dialog.
    setFixedSize(sizeHint());
}

void TMakeDirForm::LabeledEdit_CreateDirNameChange() {
    const QString name = TrimBlanks(LabeledEdit_CreateDirName->text());
    int index = -1;
    QString reason;
    // The service's name rules come first, then the local file-name rules, then the duplicate
    // test; only the first fault found is shown.
    if (const std::optional<TZumoNameFault> fault = ZumoNameFault(name))
        reason = NameFaultText(*fault);
    else if (const QChar c = ForbiddenFileNameChar(name); !c.isNull())
        reason = IniResourceFormat(QStringLiteral("Dialogs"), QStringLiteral("NameCharacter"),
                                   {QString(c)});
    else if (!PermitFileName(name)) // what is left of its rules: no full stop at the end
        reason = IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("NameEndsInDot"));
    else if (FZumoList && FZumoList->FindName(name, index))
        reason = IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("NameExists"));
    Label_NameFault->setText(reason);
    // OK is enabled exactly when no check gave a reason.
    Button_Ok->setEnabled(reason.isEmpty());
}

void TMakeDirForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Show events that the window system sends, such as on restoring a minimised window, leave the
    // mouse and the focus where they are.
    if (AEvent->spontaneous())
        return;
    repaint();
    MoveMouseCursorToDefaultButton(this);
    LabeledEdit_CreateDirName->setFocus();
}

bool MakeDirFormShowModal(const TZumoItemList* AItems, QString& varName, QWidget* AOwner) {
    // With no owner given, the application's main form is the parent.
    TMakeDirForm form(AItems, AOwner ? AOwner : ApplicationMainForm());
    if (form.exec() != QDialog::Accepted)
        return false;
    varName = TrimBlanks(form.LabeledEdit_CreateDirName->text());
    return true;
}
