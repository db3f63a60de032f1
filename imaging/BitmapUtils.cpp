#include "imaging/BitmapUtils.h"

#include "imaging/ShrinkAxis.h"
#include "imaging/ShrinkKernel.h"

#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <semaphore>
#include <vector>

namespace {

// Below this many weighted source pixels, handing work to other threads costs more than it saves.
constexpr double ParallelWork = 1 << 20;
// Rows are handed out in small portions, so that a thread that gets less processor time on a
// busy machine does not hold up the others.
constexpr int PortionsPerThread = 8;

// Shares the rows out between the calling thread and up to AHelpers threads of the global pool.
// The pool's threads are already running: a thread started per call would, on a busy machine,
// wait behind the others before its first turn.
void RunOnThreads(const TShrinkJob& AJob, int ARows, int AHelpers) {
    const int portion = std::max(1, ARows / ((AHelpers + 1) * PortionsPerThread));
    std::atomic<int> next;
    // Released here and taken by each helper's first claim, so the job is visible to it.
    next.store(0, std::memory_order_release);
    std::counting_semaphore<> done(0);
    const auto work = [&] {
        for (int first = next.fetch_add(portion); first < ARows; first = next.fetch_add(portion))
            ShrinkRows(AJob, first, std::min(first + portion, ARows));
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    std::vector<std::unique_ptr<QRunnable>> helpers;
    for (int i = 0; i < AHelpers; ++i) {
        helpers.emplace_back(QRunnable::create([&] {
            work();
            done.release();
        }));
        helpers.back()->setAutoDelete(false);
        pool->start(helpers.back().get());
    }
    work();
    // A helper still queued behind other work of the pool is not waited for.
    for (const std::unique_ptr<QRunnable>& helper : helpers)
        if (!pool->tryTake(helper.get()))
            done.acquire();
}

} // namespace

QImage Shrink(const QImage& ASource, int AWidth, int AHeight) {
    if (ASource.width() < 1 || ASource.height() < 1 || AWidth < 1 || AHeight < 1)
        return QImage();
    // The work is done on 32-bit pixels whose colour bytes are those of the 24-bit copy:
    // 32-bit sources are read in place, others go through the 24-bit copy and are widened.
    QImage source = ASource;
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32) {
        if (source.format() != QImage::Format_RGB888)
            source = source.convertToFormat(QImage::Format_RGB888);
        source = source.convertToFormat(QImage::Format_RGB32);
    }
    QImage dest(AWidth, AHeight, QImage::Format_RGB888);
    if (source.isNull() || dest.isNull())
        return QImage();

    const int width = source.width();
    const int height = source.height();
    const float area = float(double(width) * double(height) / AWidth / AHeight);
    const TAxisSpans columnSpans = MakeAxisSpans(width, AWidth);
    const TAxisSpans rowSpans = MakeAxisSpans(height, AHeight);
    const TColumnGroups columns = MakeColumnGroups(columnSpans, width);

    std::vector<const uchar*> sourceRows(height);
    for (int y = 0; y < height; ++y)
        sourceRows[y] = source.constScanLine(y);
    std::vector<uchar*> destRows(AHeight);
    for (int y = 0; y < AHeight; ++y)
        destRows[y] = dest.scanLine(y);

    TShrinkJob job;
    job.SourceRows = sourceRows.data();
    job.DestRows = destRows.data();
    job.DestWidth = AWidth;
    job.Rows = &rowSpans;
    job.Columns = &columns;
    job.Area = double(area);

    const double work = double(columns.Weight.size()) * double(rowSpans.Weight.size());
    const int helpers =
        work < ParallelWork ? 0 : std::max(0, QThreadPool::globalInstance()->maxThreadCount() - 1);
    RunOnThreads(job, AHeight, helpers);
    return dest;
}

QSize FitPictureSize(const QSize& APicture, const QSize& AArea) {
    const int W = APicture.width();
    const int H = APicture.height();
    const int CW = AArea.width();
    const int CH = AArea.height();
    if (W < 1 || H < 1)
        return {0, 0};
    if (W < CW && H < CH)
        return APicture;
    int w = CW;
    int h = int(std::trunc(H * (double(CW) / W)));
    if (h > CH) {
        w = int(std::trunc(W * (double(CH) / H)));
        h = CH;
    }
    return {w, h};
}
