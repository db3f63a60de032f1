/*
 * A filter on the whole application sees every event before its target does. Events aimed at
 * widgets inside FWindow's window are turned into signals. Back and forward mouse buttons and keys
 * become GoBack and GoForward and are consumed. The application turning active emits Activate. The
 * filter is removed again when the object, a child of the window, is destroyed.
 */
#include "ui/ApplicationEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

TApplicationEvents::TApplicationEvents(QWidget* AWindow) : QObject(AWindow), FWindow(AWindow) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState AState) {
                if (AState == Qt::ApplicationActive)
                    Q_EMIT Activate();
            });
}

TApplicationEvents::~TApplicationEvents() {
    qApp->removeEventFilter(this);
}

bool TApplicationEvents::InWindow(QObject* AWatched) const {
    // Targets that are not widgets are never counted, nor are widgets in other top-level windows.
    auto* widget = qobject_cast<QWidget*>(AWatched);
    return widget && widget->window() == FWindow;
}

bool TApplicationEvents::eventFilter(QObject* AWatched, QEvent* AEvent) {
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
    // A double-click also counts, so a quick second press still steps once more.
    case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<QMouseEvent*>(AEvent)->button();
        if ((button == Qt::BackButton || button == Qt::ForwardButton) && InWindow(AWatched)) {
            if (button == Qt::BackButton)
                Q_EMIT GoBack();
            else
                Q_EMIT GoForward();
            // Consuming the event keeps the control under the pointer from also acting on it.
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if ((key == Qt::Key_Back || key == Qt::Key_Forward) && InWindow(AWatched)) {
            if (key == Qt::Key_Back)
                Q_EMIT GoBack();
            else
                Q_EMIT GoForward();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(AWatched, AEvent);
}
