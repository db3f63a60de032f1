#pragma once
// The rename dialog: the new name of a remote item. OK is enabled only when the name (blanks
// around it removed) differs from the current one, letter case counting, and the service takes
// it (otherwise a line under the name says why); for a file the name without its extension is
// selected.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TRenameForm : public QDialog {
    Q_OBJECT
public:
    TRenameForm(const QString& AName, bool AIsDir, QWidget* AParent = nullptr);

    QLineEdit* LabeledEdit_NewName = nullptr;
    QLabel* Label_NameFault = nullptr;
    QPushButton* Button_OK = nullptr;

    void LabeledEdit_NewNameChange();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    bool FIsDir = false;
    QString FDefName;
};

// Shows the dialog; true on OK with varName the new name trimmed of surrounding blanks.
bool RenameFormShowModal(QString& varName, bool AIsDir, QWidget* AOwner = nullptr);
