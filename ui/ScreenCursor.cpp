/*
 * Replaces the top override cursor instead of pushing another one, and Arrow pops every override,
 * so one reset clears shapes set by any number of calls.
 */
#include "ui/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

void SetScreenCursor(Qt::CursorShape AShape) {
    if (AShape == Qt::ArrowCursor) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(QCursor(AShape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(AShape));
    }
}

Qt::CursorShape ScreenCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}
