#pragma once
// The about box: the program's name, platform, version, makers, project page, the TLS library
// this build uses and the disclaimer. "Web Site..." opens the project page.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* AParent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button_WebSite = nullptr;
    QPushButton* Button_Close = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
};

// The project's page: its README, where the program is installed or built.
QString ProjectPageUrl();
// The about box's text (as the language file may have replaced it) with its place-holders
// filled: the first "%version%", "%url%", "%platform%" and "%ssllib%".
QString FillAboutText(const QString& AText);

void AboutFormShowModal(QWidget* AOwner = nullptr);
