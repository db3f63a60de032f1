#pragma once
// Pieces the small dialogs share: a labelled edit box (a named line edit with an unnamed label
// above it, whose text the language file's entry for the edit box replaces), password boxes that
// mask with "*", and the OK/Cancel button row.
#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

// Typed characters show as "*".
void MaskAsPassword(QLineEdit* AEdit);

// Adds the label and the edit box to ALayout; ALabel may mark an access key with "&".
QLineEdit* NewLabeledEdit(QDialog* ADialog, QBoxLayout* ALayout, const char* AName,
                          const QString& ALabel, bool AMasked);

// Adds a row with the default button (named AOkName, closing with accept) and "Button_Cancel"
// (closing with reject), both at the right.
QPushButton* NewDialogButtons(QDialog* ADialog, QBoxLayout* ALayout, const char* AOkName,
                              const QString& AOkCaption);

// Adds a note named AName below what ALayout holds so far: a short text that says why (why the
// last try failed), word-wrapped, hidden while it has no text.
QLabel* NewNoteLabel(QDialog* ADialog, QBoxLayout* ALayout, const char* AName);
// Shows AText in the note, or hides it when AText is empty.
void SetNote(QLabel* ANote, const QString& AText);
