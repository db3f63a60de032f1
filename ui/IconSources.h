#pragma once
// Where the window's pictures come from, so that they stay sharp at any device pixel ratio: the
// desktop's icon theme (scalable pictures, or one per size), with the freedesktop default theme
// behind it where the desktop names none; and pictures drawn by code at the pixel size they are
// shown at, never scaled up from a small bitmap.
#include <QIcon>
#include <functional>

class QPainter;

// Without a desktop icon theme (a bare X server, a platform that names none), the freedesktop
// default theme and Adwaita behind it give the pictures. Called once, before the first window.
void ChooseIconTheme();

// A picture that APaint draws on a 16 by 16 grid, drawn anew for every size and pixel ratio it
// is shown at; a disabled one is drawn faded.
QIcon DrawnIcon(std::function<void(QPainter&)> APaint);

// AIcon's disabled look at every size it is shown at (whatever mode is asked for).
QIcon DisabledLookIcon(const QIcon& AIcon);
