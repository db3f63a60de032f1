#pragma once
// The new-folder dialog. OK is enabled only for a name (blanks around it removed) that the
// service takes, that is a permitted file name and that no item of the folder has; otherwise a
// line under the name says why.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TZumoItemList;

class TMakeDirForm : public QDialog {
    Q_OBJECT
public:
    // AItems: the folder's items, for the duplicate test (not owned; may be none).
    explicit TMakeDirForm(const TZumoItemList* AItems, QWidget* AParent = nullptr);

    QLineEdit* LabeledEdit_CreateDirName = nullptr;
    QLabel* Label_NameFault = nullptr;
    QPushButton* Button_Ok = nullptr;

    void LabeledEdit_CreateDirNameChange();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    const TZumoItemList* FZumoList = nullptr;
};

// Shows the dialog; true on OK with varName the typed name trimmed of surrounding blanks.
bool MakeDirFormShowModal(const TZumoItemList* AItems, QString& varName, QWidget* AOwner = nullptr);
