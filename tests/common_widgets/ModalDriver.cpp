/*
 * Arms polling timers that run a test's action once a visible modal widget exists, so a test can
 * answer a dialog whose blocking call has not returned yet. Each armed timer stays in a shared
 * pending list until it runs its action or gives up. AnswerMsgDlg builds on WhenModalShown to
 * click a named message-box button.
 */
#include "ModalDriver.h"

#include "common/widgets/MsgDlgForm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace zumotest {

namespace {
// The armed actions whose dialog has not appeared yet.
QList<QTimer*>& Pending() {
    static QList<QTimer*> pending;
    return pending;
}
} // namespace

int PendingModalActions() {
    return int(Pending().size());
}

void DropPendingModalActions() {
    for (QTimer* timer : Pending()) {
        timer->stop();
        timer->deleteLater();
    }
    Pending().clear();
}

void WhenModalShown(std::function<void(QWidget*)> AAction) {
    auto* timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    Pending() << timer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, AAction] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal && modal->isVisible();
        // Polls every 5 ms for up to 20 seconds; until then, a tick without a shown modal widget
        // just returns.
        if (!shown && clock->elapsed() < 20000)
            return;
        timer->stop();
        timer->deleteLater();
        // The timer leaves the pending list before the action runs, so the action already sees a
        // count without it.
        Pending().removeOne(timer);
        if (shown)
            AAction(modal);
        else
            ADD_FAILURE() << "no modal dialog appeared";
    });
    timer->start();
}

void AnswerMsgDlg(const QString& AButton, std::function<void(TMsgDlgForm*)> AInspect) {
    WhenModalShown([AButton, AInspect](QWidget* modal) {
        auto* box = qobject_cast<TMsgDlgForm*>(modal);
        if (!box) {
            ADD_FAILURE() << "the modal dialog is no message box";
            return;
        }
        if (AInspect)
            AInspect(box);
        auto* button = box->findChild<QPushButton*>(AButton);
        if (!button) {
            ADD_FAILURE() << "no button " << AButton.toStdString();
            // mrNone ends the dialog's loop, so the blocked call returns instead of waiting
            // forever for a button that is missing.
            box->done(mrNone);
            return;
        }
        button->click();
    });
}

} // namespace zumotest
