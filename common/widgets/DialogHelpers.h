#pragma once
// Small aids shared by the dialogs and message boxes: the program's main window, the pointer on
// the default button, and switching groups of controls on and off by their Tag number.
class QObject;
class QWidget;

// The program's main window, over which message boxes without an owner are centred. The main
// window registers itself once it is created; until then (and when it did not) the first
// top-level QMainWindow serves, and without one there is no main window yet.
void SetApplicationMainForm(QWidget* AForm);
QWidget* ApplicationMainForm();

// Whether the user's desktop asks for the pointer to jump onto the default button of a dialog
// that appears. No Linux desktop has such a setting, so it is off unless the program turns it on.
bool DesktopSnapToDefaultButton();
void SetDesktopSnapToDefaultButton(bool ASnap);

// Moves the mouse pointer to the centre of the window's default push button (the last one among
// its children), when the desktop asks for it. Nothing happens for no window or no such button.
void MoveMouseCursorToDefaultButton(QWidget* AWindow);

// A component's Tag number groups controls that are switched together. It is the object's "Tag"
// property (dynamic or declared); an object without one has Tag 0.
int ComponentTag(const QObject* AComponent);
void SetComponentTag(QObject* AComponent, int ATag);

// Enables or disables every widget below AOwner whose Tag is ATag (Qt's own inner parts of a
// widget, named "qt_...", are left to their widget).
void SetEnabledFromTag(QObject* AOwner, int ATag, bool AEnabled);
