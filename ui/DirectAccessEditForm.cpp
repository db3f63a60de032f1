/*
 * Builds the switch, the five labelled edits and OK, loads the resource texts, and fills the
 * fields from the entry. Every field and the switch is then connected to EditChange, which is run
 * once so OK's state matches the filled fields before the dialog shows. DefDirectAccess keeps the
 * entry as it was for that comparison. SaveTo writes the fields back only when the show function
 * gets OK.
 */
#include "ui/DirectAccessEditForm.h"

#include "common/TextUtils.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "ui/LabeledEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The port used when the field does not parse as a number, for example when it is empty.
constexpr int kDefaultPort = 1000;

} // namespace

TDirectAccessEditForm::TDirectAccessEditForm(const TZumoDirectAccess& AEntry, QWidget* AParent)
    : QDialog(AParent), DefDirectAccess(AEntry) {
    setObjectName(QStringLiteral("DirectAccessEditForm"));
    setWindowTitle(QStringLiteral("Edit - DirectAccess"));
    auto* layout = new QVBoxLayout(this);
    CheckBox_Enabled = new QCheckBox(QStringLiteral("&Enabled"), this);
    CheckBox_Enabled->setObjectName(QStringLiteral("CheckBox_Enabled"));
    layout->addWidget(CheckBox_Enabled);
    LabeledEdit_Name =
        NewLabeledEdit(this, layout, "LabeledEdit_Name", QStringLiteral("&Name"), false);
    LabeledEdit_DeviceId =
        NewLabeledEdit(this, layout, "LabeledEdit_DeviceId", QStringLiteral("&DeviceId:"), false);
    LabeledEdit_ServiceId =
        NewLabeledEdit(this, layout, "LabeledEdit_ServiceId", QStringLiteral("&ServiceId:"), false);
    LabeledEdit_Host =
        NewLabeledEdit(this, layout, "LabeledEdit_Host", QStringLiteral("&Host:"), false);
    LabeledEdit_Port =
        NewLabeledEdit(this, layout, "LabeledEdit_Port", QStringLiteral("&Port:"), false);
    // At most five characters, and the validator allows only digits, so the value always fits in
    // an int.
    LabeledEdit_Port->setMaxLength(5);
    LabeledEdit_Port->setAlignment(Qt::AlignRight);
    LabeledEdit_Port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    Button_Ok = NewDialogButtons(this, layout, "Button_Ok", QStringLiteral("OK"));
    LabeledEdit_Name->setMinimumWidth(300);

    // Loaded before the entry's values are set, so the fields show the entry and not anything
    // loaded here.
    IniResourceLoad(this, QStringLiteral("DirectAccessEditForm"));
    CheckBox_Enabled->setChecked(AEntry.Enabled());
    LabeledEdit_Name->setText(AEntry.Caption());
    LabeledEdit_DeviceId->setText(AEntry.DeviceId());
    LabeledEdit_ServiceId->setText(AEntry.ServiceId());
    LabeledEdit_Host->setText(AEntry.Host());
    LabeledEdit_Port->setText(QString::number(AEntry.Port()));
    for (QLineEdit* edit : {LabeledEdit_Name, LabeledEdit_DeviceId, LabeledEdit_ServiceId,
                            LabeledEdit_Host, LabeledEdit_Port})
        connect(edit, &QLineEdit::textChanged, this, &TDirectAccessEditForm::EditChange);
    // Uses clicked rather than toggled, so setChecked does not trigger it. The connections are
    // made after filling, so filling the fields does not run EditChange.
    connect(CheckBox_Enabled, &QCheckBox::clicked, this, &TDirectAccessEditForm::EditChange);
    EditChange();
    // The size is fixed from the finished layout.
    setFixedSize(sizeHint());
}

int TDirectAccessEditForm::PortValue() const {
    bool ok = false;
    // For example, an empty field gives 1000.
    const int port = TrimBlanks(LabeledEdit_Port->text()).toInt(&ok);
    return ok ? port : kDefaultPort;
}

void TDirectAccessEditForm::EditChange() {
    bool filled = true;
    for (const QLineEdit* edit : {LabeledEdit_Name, LabeledEdit_DeviceId, LabeledEdit_ServiceId,
                                  LabeledEdit_Host, LabeledEdit_Port})
        filled = filled && !TrimBlanks(edit->text()).isEmpty();
    const TZumoDirectAccess& def = DefDirectAccess;
    // The port is compared as a number, so "080" and 80 count as the same. The texts are compared
    // trimmed and with letter case.
    const bool changed = CheckBox_Enabled->isChecked() != def.Enabled() ||
                         TrimBlanks(LabeledEdit_Name->text()) != def.Caption() ||
                         TrimBlanks(LabeledEdit_DeviceId->text()) != def.DeviceId() ||
                         TrimBlanks(LabeledEdit_ServiceId->text()) != def.ServiceId() ||
                         TrimBlanks(LabeledEdit_Host->text()) != def.Host() ||
                         PortValue() != def.Port();
    Button_Ok->setEnabled(filled && changed);
}

void TDirectAccessEditForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // A spontaneous show event comes from the window system, for example on restore. Only the show
    // caused by exec moves the cursor to the default button.
    if (AEvent->spontaneous())
        return;
    repaint();
    MoveMouseCursorToDefaultButton(this);
}

void TDirectAccessEditForm::SaveTo(TZumoDirectAccess& AEntry) const {
    AEntry.SetEnabled(CheckBox_Enabled->isChecked());
    // The texts are written as typed, with their blanks, although EditChange compared them
    // trimmed.
    AEntry.SetCaption(LabeledEdit_Name->text());
    AEntry.SetDeviceId(LabeledEdit_DeviceId->text());
    AEntry.SetServiceId(LabeledEdit_ServiceId->text());
    AEntry.SetHost(LabeledEdit_Host->text());
    AEntry.SetPort(PortValue());
}

bool DirectAccessEditFormShowModal(QWidget* AOwner, TZumoDirectAccess& AEntry) {
    // With no owner given, the main window becomes the parent.
    TDirectAccessEditForm form(AEntry, AOwner ? AOwner : ApplicationMainForm());
    if (form.exec() != QDialog::Accepted)
        return false;
    form.SaveTo(AEntry);
    return true;
}
