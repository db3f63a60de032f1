#pragma once
// The about box: the program's name, platform, version, makers, project page, the TLS library
// this build uses and the disclaimer, each under its heading. "Web Site..." opens the project
// page.
#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* AParent = nullptr);

    QTextBrowser* Memo1 = nullptr;
    QPushButton* Button_WebSite = nullptr;
    QPushButton* Button_Close = nullptr;

    // The text in its sectioned form ("[Section]" lines, blocks apart by empty lines), which
    // Memo1 shows rendered.
    const QString& AboutText() const { return FAboutText; }
    void SetAboutText(const QString& AText);

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    QString FAboutText;
};

// The project's page: its README, where the program is installed or built.
QString ProjectPageUrl();
// The about box's text (as the language file may have replaced it) with its place-holders
// filled: the first "%version%", "%url%", "%platform%" and "%ssllib%".
QString FillAboutText(const QString& AText);
// The sectioned text as HTML: a "[Section]" line becomes a heading, the lines after it up to an
// empty line or the next heading a paragraph (its lines kept apart); every text is escaped.
QString AboutTextToHtml(const QString& AText);

void AboutFormShowModal(QWidget* AOwner = nullptr);
