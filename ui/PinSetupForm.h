#pragma once
// The PIN setting dialog: a new PIN typed twice. OK is enabled only when the PIN is not blank and
// both entries are equal once trimmed (letter case counts). Enter in the first field moves on to
// the second.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TPinSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TPinSetupForm(QWidget* AParent = nullptr);

    QLineEdit* LabeledEdit_PinCode = nullptr;
    QLineEdit* LabeledEdit_RetypePinCode = nullptr;
    QPushButton* Button_Ok = nullptr;

    // Both fields share it; also run once before the dialog shows.
    void LabeledEdit_PinCodeChange();

protected:
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FormCreate();
    // Enter in the first field; true when it was used.
    bool LabeledEdit_PinCodeKeyPress(int AKey);
};

// Shows the dialog; true on OK with the PIN trimmed of surrounding blanks.
bool PinSetupFormShowModal(QString& varPin, QWidget* AOwner = nullptr);
