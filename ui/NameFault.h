#pragma once
// The line under the name box of the new-folder and rename dialogs that says why OK is disabled.
#include "client/ZumoItemName.h"

#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;

// The user's words for a fault of a name (texts of section "Dialogs").
QString NameFaultText(TZumoNameFault AFault);

// Adds the one-line label "Label_NameFault" to ALayout, empty; its line is kept free, so that a
// text coming and going never resizes the dialog.
QLabel* NewNameFaultLabel(QDialog* ADialog, QBoxLayout* ALayout);
