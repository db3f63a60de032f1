/*
 * Turns a name fault into its text from the "Dialogs" section of the language file, and makes the
 * label that shows that text.
 */
#include "ui/NameFault.h"

#include "common/widgets/IniResource.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>

QString NameFaultText(TZumoNameFault AFault) {
    // Starts at the empty-name key, so a fault value outside the listed cases still gets a text.
    const char* key = "NameEmpty";
    switch (AFault) {
    case nfEmpty:
        key = "NameEmpty";
        break;
    case nfSlash:
        key = "NameSlash";
        break;
    case nfControl:
        key = "NameControl";
        break;
    case nfTooLong:
        key = "NameTooLong";
        break;
    case nfOnlyDots:
        key = "NameOnlyDots";
        break;
    }
    return IniResourceString(QStringLiteral("Dialogs"), QLatin1String(key));
}

QLabel* NewNameFaultLabel(QDialog* ADialog, QBoxLayout* ALayout) {
    auto* label = new QLabel(ADialog);
    label->setObjectName(QStringLiteral("Label_NameFault"));
    // A minimum height of one text line keeps the row's space while the label is empty.
    label->setMinimumHeight(label->fontMetrics().height());
    // A long text is cut at the dialog's edge rather than widening it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ALayout->addWidget(label);
    return label;
}
