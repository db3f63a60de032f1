#pragma once
// Runs a function on the events of one object before the object sees them; the function returns
// true to consume an event. Owned by the watched object.
#include <QEvent>
#include <QObject>
#include <functional>

// A press of Enter or Return without modifiers (the keypad's Enter included).
bool IsPlainEnterKey(const QEvent* AEvent);

class TEventHook : public QObject {
public:
    using THandler = std::function<bool(QEvent* AEvent)>;

    // Installs itself on AWatched.
    TEventHook(QObject* AWatched, THandler AHandler);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QObject* FWatched;
    THandler FHandler;
};
