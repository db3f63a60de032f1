// The service work of the item commands runs beside the GUI thread, one command at a time: the
// status bar shows how far it is, and Escape or the Cancel button beside the progress stops it
// between two steps (a call in flight is cut short). What was done before stays done.
#include "common/SizeFormat.h"
#include "common/widgets/FormatText.h"
#include "common/widgets/IniResource.h"
#include "ui/ExplorerForm.h"

#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

namespace {

// How often the progress in the status bar follows the work.
constexpr int kProgressInterval = 200;

} // namespace

void TExplorerForm::StartCommandJob(const QString& ACaption, TZumoJob::TWork AWork,
                                    std::function<void(const QString& AFailure)> AFinished) {
    if (FCommandJob)
        return;
    if (!FCommandTimer) {
        FCommandTimer = new QTimer(this);
        FCommandTimer->setObjectName(QStringLiteral("CommandTimer"));
        FCommandTimer->setInterval(kProgressInterval);
        connect(FCommandTimer, &QTimer::timeout, this, [this] { ShowCommandProgress(); });
        FCommandCancel = new QToolButton(statusBar());
        FCommandCancel->setObjectName(QStringLiteral("Button_CommandCancel"));
        FCommandCancel->setText(
            IniResourceString(QStringLiteral("StatusBar"), QStringLiteral("CommandCancel")));
        FCommandCancel->setAccessibleName(FCommandCancel->text());
        statusBar()->addPermanentWidget(FCommandCancel);
        FCommandCancel->hide();
        connect(FCommandCancel, &QToolButton::clicked, this, [this] { CancelCommandJob(); });
        FCommandEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        FCommandEscape->setContext(Qt::WindowShortcut);
        connect(FCommandEscape, &QShortcut::activated, this, [this] { CancelCommandJob(); });
    }
    FCommandEscape->setEnabled(true);
    FCommandCaption = ACaption;
    FCommandJob = std::make_unique<TZumoJob>(std::move(AWork), [this, AFinished] {
        FCommandTimer->stop();
        FCommandCancel->hide();
        FCommandEscape->setEnabled(false);
        const QString failure = FCommandJob->Failure();
        // The work is over: its thread ends at once.
        FCommandJob.reset();
        if (AFinished)
            AFinished(failure);
        ChangeState();
    });
    FCommandTimer->start();
    ChangeState();
}

void TExplorerForm::CancelCommandJob() {
    if (FCommandJob)
        FCommandJob->Cancel();
}

// Shown once the work has taken a moment; a quick command shows nothing.
void TExplorerForm::ShowCommandProgress() {
    if (!FCommandJob || FCommandCaption.isEmpty())
        return;
    const int total = FCommandJob->Total();
    const int step = qMin(FCommandJob->Done() + 1, qMax(total, 1));
    StatusText(FormatText(FCommandCaption, {IntToCommaStr(step), IntToCommaStr(total)}), 0);
    FCommandCancel->show();
}
