#include "ui/EventHook.h"

TEventHook::TEventHook(QObject* AWatched, THandler AHandler)
    : QObject(AWatched), FWatched(AWatched), FHandler(std::move(AHandler)) {
    AWatched->installEventFilter(this);
}

bool TEventHook::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FWatched && FHandler(AEvent))
        return true;
    return QObject::eventFilter(AWatched, AEvent);
}
