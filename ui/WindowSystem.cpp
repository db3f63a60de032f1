/*
 * Answers both questions from the Qt platform name: a name starting with "wayland" means no.
 */
#include "ui/WindowSystem.h"

#include <QGuiApplication>

namespace {

bool IsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool WindowSystemTellsPlaces() {
    return !IsWayland();
}

bool WindowSystemTellsMinimised() {
    return !IsWayland();
}
