#pragma once
// The sign-in dialog: e-mail address and password. Signin is enabled only for a plausible
// address (an "@" after at least one character) and a password that is not blank.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TSigninForm : public QDialog {
    Q_OBJECT
public:
    explicit TSigninForm(QWidget* AParent = nullptr);

    QLineEdit* LabeledEdit_Email = nullptr;
    QLineEdit* LabeledEdit_Password = nullptr;
    QPushButton* Button_Signin = nullptr;
    // Why the last try failed; hidden when there is nothing to say.
    QLabel* Label_Failure = nullptr;

    // Both fields share it; also run once before the dialog shows.
    void LabeledEdit_EmailChange();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
};

// Shows the dialog with the given e-mail address and password, and why the last try failed when
// AFailure says; true on Signin, with the texts as typed (not trimmed) stored back.
bool SigninFormShowModal(QString& varEmail, QString& varPassword, QWidget* AOwner = nullptr,
                         const QString& AFailure = QString());
