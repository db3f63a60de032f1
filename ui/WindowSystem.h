#pragma once
// What the window system lets the program know of its top-level windows. Wayland tells a client
// neither where its windows are (Qt reports them at 0,0) nor whether one is minimised: Qt reports
// a window it has asked to minimise as a normal one at once, and hears nothing when the user
// brings it back.

// True when window positions are real screen positions (X11), false under Wayland.
bool WindowSystemTellsPlaces();
// True when a minimised window shows as minimised until it is restored (X11), false under
// Wayland.
bool WindowSystemTellsMinimised();
