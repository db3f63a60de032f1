/*
 * The about box shows a sectioned text rendered as HTML. The constructor shows the built-in
 * template, after which IniResourceLoad may replace it. AboutFormShowModal then fills the
 * template's place-holders and renders the text again before running the dialog. The "Web Site..."
 * button closes the dialog as accepted, and only then is the project page opened.
 */
#include "ui/AboutForm.h"

#include "common/AppInfo.h"
#include "common/desktop/DesktopOpen.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <openssl/crypto.h>

namespace {

// The text as a language file may replace it; the place-holders are filled when it is shown.
QString TextTemplate() {
    // Every heading is a bracketed line, and blank lines end each block; AboutTextToHtml depends
    // on that layout.
    return QStringLiteral("[Application]\nZumoviewer\n\n"
                          "[Platform]\n%platform%\n\n"
                          "[Version]\n%version%\n\n"
                          "[Author]\nThe Zumoviewer developers\n\n"
                          "[Web Site]\n%url%\n\n"
                          "[SSL Lib.]\n%ssllib%\n\n"
                          "[Immunity]\n"
                          "This software comes as it is, without any warranty. Its authors are not "
                          "liable for any damage that its use may cause.\n") +
           QString::fromUtf8("本ソフトウェアは現状のままで提供され、いかなる保証もありません。"
                             "本ソフトウェアの使用によって生じたいかなる損害についても、作者は"
                             "責任を負いません。\n");
}

// Only the first occurrence is replaced, and a missing mark leaves the text as it was. For
// example, "%url% %url%" keeps its second mark.
QString Replaced(QString AText, const QString& AMark, const QString& AValue) {
    const qsizetype at = AText.indexOf(AMark);
    return at < 0 ? AText : AText.replace(at, AMark.size(), AValue);
}

} // namespace

QString ProjectPageUrl() {
    const QString dir = QCoreApplication::applicationDirPath();
    // Installed beside the documentation, or run from the build folder of the sources.
    for (const QString& candidate : {dir + QStringLiteral("/../share/doc/zumoviewer/README.md"),
                                     dir + QStringLiteral("/../../README.md")}) {
        // The canonical path resolves the "..", but it exists only for a file that is present, so
        // it is used just here.
        if (QFileInfo(candidate).isFile())
            return QUrl::fromLocalFile(QFileInfo(candidate).canonicalFilePath()).toString();
    }
    // Neither file was found, so the installed path is used anyway, made absolute but not
    // canonical.
    return QUrl::fromLocalFile(QFileInfo(dir + QStringLiteral("/../share/doc/zumoviewer/README.md"))
                                   .absoluteFilePath())
        .toString();
}

QString FillAboutText(const QString& AText) {
    QString text = AText;
    // Each mark is filled once; a language file that repeats a mark keeps the later copies as they
    // are.
    text = Replaced(text, QStringLiteral("%version%"), GetApplicationVersion());
    text = Replaced(text, QStringLiteral("%url%"), ProjectPageUrl());
    text = Replaced(text, QStringLiteral("%platform%"),
                    Is64bitCompile() ? QStringLiteral("64bit") : QStringLiteral("32bit"));
    // The TLS library this build talks through, as the libraries name themselves.
    text = Replaced(text, QStringLiteral("%ssllib%"),
                    QString::fromUtf8(curl_version()) + u'\n' +
                        QString::fromUtf8(OpenSSL_version(OPENSSL_VERSION)));
    return text;
}

QString AboutTextToHtml(const QString& AText) {
    QString html;
    QStringList paragraph;
    const auto endParagraph = [&] {
        // Empty runs, such as consecutive blank lines or a heading directly after a blank line,
        // produce no empty paragraph.
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>") + paragraph.join(QStringLiteral("<br>")) +
                    QStringLiteral("</p>");
        paragraph.clear();
    };
    for (const QString& line : AText.split(u'\n')) {
        const QString text = line.trimmed();
        // A heading needs at least one character inside the brackets, so "[]" stays ordinary text.
        // For example, "[Version]" followed by "1.0" yields "<h3>Version</h3><p>1.0</p>".
        if (text.size() > 2 && text.startsWith(u'[') && text.endsWith(u']')) {
            endParagraph();
            html += QStringLiteral("<h3>") + text.mid(1, text.size() - 2).toHtmlEscaped() +
                    QStringLiteral("</h3>");
        } else if (text.isEmpty()) {
            endParagraph();
        } else {
            paragraph << text.toHtmlEscaped();
        }
    }
    // This flushes the last block when the text does not end with a blank line.
    endParagraph();
    return html;
}

TAboutForm::TAboutForm(QWidget* AParent) : QDialog(AParent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About - Zumoviewer"));
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QTextBrowser(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("About Zumoviewer"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QTextEdit::NoWrap);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(Memo1);
    auto* row = new QHBoxLayout;
    Button_WebSite = new QPushButton(QStringLiteral("&Web Site..."), this);
    Button_WebSite->setObjectName(QStringLiteral("Button_WebSite"));
    // With auto-default off, Enter goes to Close, the default button, rather than opening the
    // page.
    Button_WebSite->setAutoDefault(false);
    Button_Close = new QPushButton(QStringLiteral("&Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setDefault(true);
    row->addWidget(Button_WebSite);
    row->addStretch(1);
    row->addWidget(Button_Close);
    layout->addLayout(row);
    // Accepting stands for "open the page"; AboutFormShowModal acts on that result after the
    // dialog has closed.
    connect(Button_WebSite, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);
    SetAboutText(TextTemplate());
    IniResourceLoad(this, QStringLiteral("AboutForm"));
    resize(433, 288);
}

void TAboutForm::SetAboutText(const QString& AText) {
    FAboutText = AText;
    Memo1->setHtml(AboutTextToHtml(AText));
}

void TAboutForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // A show that comes from the window system, such as a restore, neither repaints nor moves the
    // cursor. Only the program's own show does.
    if (AEvent->spontaneous())
        return;
    repaint();
    MoveMouseCursorToDefaultButton(this);
}

void AboutFormShowModal(QWidget* AOwner) {
    TAboutForm form(AOwner ? AOwner : ApplicationMainForm());
    // The placeholders are filled in the text the form holds after construction, so a replaced
    // language text is filled as well.
    form.SetAboutText(FillAboutText(form.AboutText()));
    if (form.exec() == QDialog::Accepted)
        ShellExec(ProjectPageUrl(), QString(), true);
}
