#pragma once
// The PIN entry dialog: the PIN that unlocks the token kept encrypted in the settings file. OK is
// enabled only for a PIN that is not blank.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TPinInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TPinInputForm(QWidget* AParent = nullptr);

    QLineEdit* LabeledEdit_PinCodeInput = nullptr;
    QPushButton* Button_Ok = nullptr;
    // Says that the PIN given before was wrong; hidden at the first asking.
    QLabel* Label_Failure = nullptr;

    // Also run once before the dialog shows.
    void LabeledEdit_PinCodeInputChange();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
};

// Shows the dialog; true on OK with the PIN trimmed of surrounding blanks (emptied first).
// AWrongBefore says that the PIN given last time did not open the token.
bool PinInputFormShowModal(QString& varPin, QWidget* AOwner = nullptr, bool AWrongBefore = false);
