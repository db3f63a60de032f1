/*
 * Sends each notice as an asynchronous Notify call on the session bus and keeps the id the service
 * answers with in FId. The next Show passes that id as replaces_id, so the service updates the
 * earlier notice instead of adding one. The ActionInvoked signal is subscribed once, on the first
 * Show that finds a bus, and OnActionInvoked forwards only the choices made on the notice whose id
 * is FId.
 */
#include "common/desktop/DesktopNotify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The service's own time-out for a notice of normal urgency.
constexpr int kExpireDefault = -1;
} // namespace

TDesktopNotifier::TDesktopNotifier(const QString& AAppName, QObject* AParent)
    : QObject(AParent), FAppName(AAppName) {}

void TDesktopNotifier::Show(const QString& ASummary, const QString& ABody,
                            const QList<TAction>& AActions) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus Show returns silently, and Answered is never emitted for this call.
    if (!bus.isConnected())
        return;
    // FListening stays false when connect fails, so the subscription is tried again on the next
    // Show.
    if (!FListening) {
        // From any sender: asking the bus who owns the name would be a call that waits. The
        // notice's id tells ours from other programs' notices.
        FListening = bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"),
                                 this, SLOT(OnActionInvoked(uint, QString)));
    }
    // Notify takes actions as one flat list of key and label pairs, so {{"default", "Open"}}
    // becomes ["default", "Open"].
    QStringList actions;
    for (const TAction& action : AActions)
        actions << action.Key << action.Text;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The arguments follow Notify's order: application name, replaces_id (0 asks for a new
    // notice), icon (none), summary, body, actions, hints (none) and the time-out.
    call << FAppName << FId << QString() << ASummary << ABody << actions << QVariantMap()
         << kExpireDefault;
    // Parented to the notifier, so a reply that never arrives is cleaned up with the notifier.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* AWatcher) {
                const QDBusPendingReply<uint> reply = *AWatcher;
                // On an error FId keeps the id from before, so the next Show still replaces the
                // last notice shown and its actions still match.
                if (!reply.isError())
                    FId = reply.value();
                AWatcher->deleteLater();
                Q_EMIT Answered();
            });
}

void TDesktopNotifier::OnActionInvoked(uint AId, const QString& AKey) {
    // Before the first answer FId is 0, and an id of 0 is never taken as ours.
    if (AId != 0 && AId == FId)
        Q_EMIT ActionInvoked(AKey);
}
