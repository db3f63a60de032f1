#pragma once
// The editor of one direct-access entry. OK is enabled when all five text fields hold more than
// blanks and the dialog differs from the entry as it was: the switch, a text with the blanks
// around it removed (letter case counting), or the port as a number.
#include "client/ZumoDirectAccess.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TDirectAccessEditForm : public QDialog {
    Q_OBJECT
public:
    TDirectAccessEditForm(const TZumoDirectAccess& AEntry, QWidget* AParent = nullptr);

    // Writes the dialog's values into AEntry: the texts as typed, the port as a number (1000
    // when the field holds none).
    void SaveTo(TZumoDirectAccess& AEntry) const;

    QCheckBox* CheckBox_Enabled = nullptr;
    QLineEdit* LabeledEdit_Name = nullptr;
    QLineEdit* LabeledEdit_DeviceId = nullptr;
    QLineEdit* LabeledEdit_ServiceId = nullptr;
    QLineEdit* LabeledEdit_Host = nullptr;
    QLineEdit* LabeledEdit_Port = nullptr;
    QPushButton* Button_Ok = nullptr;

    void EditChange();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    int PortValue() const;

    const TZumoDirectAccess DefDirectAccess;
};

// Shows the editor on AEntry; true on OK, with AEntry holding the dialog's values. Cancel leaves
// it untouched.
bool DirectAccessEditFormShowModal(QWidget* AOwner, TZumoDirectAccess& AEntry);
