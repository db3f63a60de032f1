#pragma once
// Stands in for the desktop's handler of a URL scheme (QDesktopServices::setUrlHandler with the
// slot "open") and records what it was asked to open, from whichever thread asks.
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QUrl>

namespace zumotest {

class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls() const {
        QMutexLocker lock(&FMutex);
        return FUrls;
    }
    // Whether the last URL was opened from a thread other than the recorder's.
    bool OffGuiThread() const {
        QMutexLocker lock(&FMutex);
        return FOffGuiThread;
    }
    // The thread the last URL was opened from, while it exists.
    QPointer<QThread> LastThread() const {
        QMutexLocker lock(&FMutex);
        return FLastThread;
    }

public Q_SLOTS:
    void open(const QUrl& AUrl) {
        QMutexLocker lock(&FMutex);
        FUrls << AUrl;
        FOffGuiThread = QThread::currentThread() != thread();
        FLastThread = QThread::currentThread();
    }

private:
    mutable QMutex FMutex;
    QList<QUrl> FUrls;
    bool FOffGuiThread = false;
    QPointer<QThread> FLastThread;
};

} // namespace zumotest
