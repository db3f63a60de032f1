#include "imaging/BitmapUtils.h"

#include "imaging/HelperThreads.h"
#include "imaging/ShrinkAxis.h"
#include "imaging/ShrinkKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Below this many weighted source pixels, handing work to other threads costs more than it saves.
constexpr double ParallelWork = 1 << 20;
// Rows are handed out in small portions, so that a thread that gets less processor time on a
// busy machine does not hold up the others.
constexpr int PortionsPerThread = 8;

// Shares the rows out, in portions, between the calling thread and up to AHelpers helpers.
void RunOnThreads(const TShrinkJob& AJob, int ARows, int AHelpers) {
    const int portion = std::max(1, ARows / ((AHelpers + 1) * PortionsPerThread));
    std::atomic<int> next{0};
    zumoimaging::RunWithHelpers(
        [&] {
            for (int first = next.fetch_add(portion); first < ARows;
                 first = next.fetch_add(portion))
                ShrinkRows(AJob, first, std::min(first + portion, ARows));
        },
        AHelpers);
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
    const int helpers = work < ParallelWork ? 0 : zumoimaging::HelperCount();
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
