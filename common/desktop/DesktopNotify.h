#pragma once
// Desktop notices through org.freedesktop.Notifications on the session bus. Every call goes out
// without waiting for its answer (the GUI thread never waits on the bus), and a later notice
// replaces the one before it (its replaces_id) rather than piling up. Without a notification
// service, or without a session bus, nothing happens and nothing fails.
#include <QList>
#include <QObject>
#include <QString>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    struct TAction {
        QString Key;  // "default" is the click on the notice itself
        QString Text; // the button's label
    };

    explicit TDesktopNotifier(const QString& AAppName, QObject* AParent = nullptr);

    // Shows a notice with its actions, in place of this notifier's last one.
    void Show(const QString& ASummary, const QString& ABody, const QList<TAction>& AActions);
    // The service's id of the last notice shown (0: none yet, or no service answered).
    uint LastId() const { return FId; }

Q_SIGNALS:
    // The user chose an action of this notifier's last notice.
    void ActionInvoked(const QString& AKey);
    // The service answered a Show (with the notice's id, or with an error).
    void Answered();

private Q_SLOTS:
    void OnActionInvoked(uint AId, const QString& AKey);

private:
    QString FAppName;
    uint FId = 0;
    bool FListening = false;
};
