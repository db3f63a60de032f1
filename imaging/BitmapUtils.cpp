#include "imaging/BitmapUtils.h"

#include "imaging/ShrinkAxis.h"
#include "imaging/ShrinkKernel.h"

#include <QThread>

#include <algorithm>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Below this many weighted source pixels, starting threads costs more than it saves.
constexpr double ParallelWork = 1 << 20;
constexpr int MaxThreads = 8;

// Runs the rows in bands, one per thread; the calling thread takes the first band.
void RunInBands(const TShrinkJob& AJob, int ARows, int ABands) {
    std::vector<std::thread> threads;
    for (int band = 1; band < ABands; ++band) {
        const int first = ARows * band / ABands;
        const int end = ARows * (band + 1) / ABands;
        try {
            threads.emplace_back(ShrinkRows, std::cref(AJob), first, end);
        } catch (const std::system_error&) {
            ShrinkRows(AJob, first, end);
        }
    }
    ShrinkRows(AJob, 0, ARows / ABands);
    for (std::thread& thread : threads)
        thread.join();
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
    const int bands = work < ParallelWork ? 1
                                          : std::clamp(QThread::idealThreadCount(), 1,
                                                       std::min(MaxThreads, AHeight));
    RunInBands(job, AHeight, bands);
    return dest;
}
