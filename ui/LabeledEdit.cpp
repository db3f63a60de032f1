/*
 * Builds the parts the small dialogs share on a vertical box layout. Each helper creates its
 * widgets as children of the dialog, adds them to the layout in the order of the calls and returns
 * the widget the caller keeps. The order of the calls therefore fixes the order on screen.
 */
#include "ui/LabeledEdit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace {

// Typed characters of a password box show as "*", whatever the style's own mark.
class TStarPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint AHint, const QStyleOption* AOption, const QWidget* AWidget,
                  QStyleHintReturn* AReturnData) const override {
        if (AHint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturnData);
    }
};

} // namespace

void MaskAsPassword(QLineEdit* AEdit) {
    // The style is made a child of the edit box so that it goes away with it, since setStyle does
    // not take ownership of the style.
    auto* style = new TStarPasswordStyle;
    style->setParent(AEdit);
    AEdit->setStyle(style);
    AEdit->setEchoMode(QLineEdit::Password);
}

QLineEdit* NewLabeledEdit(QDialog* ADialog, QBoxLayout* ALayout, const char* AName,
                          const QString& ALabel, bool AMasked) {
    auto* label = new QLabel(ALabel, ADialog);
    auto* edit = new QLineEdit(ADialog);
    edit->setObjectName(QLatin1String(AName));
    // The buddy lets the access key marked with "&" in the label move the focus to the edit box.
    label->setBuddy(edit);
    if (AMasked)
        MaskAsPassword(edit);
    ALayout->addWidget(label);
    ALayout->addWidget(edit);
    return edit;
}

QPushButton* NewDialogButtons(QDialog* ADialog, QBoxLayout* ALayout, const char* AOkName,
                              const QString& AOkCaption) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(AOkCaption, ADialog);
    ok->setObjectName(QLatin1String(AOkName));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), ADialog);
    cancel->setObjectName(QStringLiteral("Button_Cancel"));
    // Without this, Cancel would become the default button whenever it had focus, and Enter would
    // then reject the dialog.
    cancel->setAutoDefault(false);
    row->addWidget(ok);
    row->addWidget(cancel);
    ALayout->addSpacing(6);
    ALayout->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, ADialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, ADialog, &QDialog::reject);
    return ok;
}

QLabel* NewNoteLabel(QDialog* ADialog, QBoxLayout* ALayout, const char* AName) {
    auto* note = new QLabel(ADialog);
    note->setObjectName(QLatin1String(AName));
    note->setWordWrap(true);
    // With plain text, characters in a message that look like markup show as typed.
    note->setTextFormat(Qt::PlainText);
    note->hide();
    ALayout->addWidget(note);
    return note;
}

void SetNote(QLabel* ANote, const QString& AText) {
    ANote->setText(AText);
    // An empty text hides the note, so it takes no room in the layout.
    ANote->setVisible(!AText.isEmpty());
}
