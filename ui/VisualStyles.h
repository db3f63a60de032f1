#pragma once
// The visual styles the program offers by name. "Windows" stands for the plain system look: the
// style the platform chose for the application. The others are the toolkit's own styles under
// their names ("Fusion", ...).
#include <QString>
#include <QStringList>

// The name of the plain system look.
QString SystemStyleName();
// The offered names: the system look first, then the toolkit's styles.
QStringList VisualStyleNames();
// Switches the application to the named style when it is offered (letter case ignored) and
// returns true; any other name leaves the look as it is.
bool ApplyVisualStyle(const QString& AName);
