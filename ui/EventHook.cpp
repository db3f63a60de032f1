/*
 * Runs a handler on each event of one watched object and drops the events it returns true for,
 * passing on the rest; also tests for a plain Enter press.
 */
#include "ui/EventHook.h"

#include <QKeyEvent>

TEventHook::TEventHook(QObject* AWatched, THandler AHandler)
    : QObject(AWatched), FWatched(AWatched), FHandler(std::move(AHandler)) {
    AWatched->installEventFilter(this);
}

bool TEventHook::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FWatched && FHandler(AEvent))
        return true;
    return QObject::eventFilter(AWatched, AEvent);
}

bool IsPlainEnterKey(const QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(AEvent);
    // Masking out the keypad flag lets the keypad's Enter count as plain; any other modifier
    // refuses the press.
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
