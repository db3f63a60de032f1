/*
 * Shrinks an image by area averaging: the source is first converted to 24-bit RGB, and each
 * destination pixel is the mean of the source rectangle it covers. Source pixels only partly
 * inside that rectangle count by the fraction they overlap, and the result is always in 24-bit
 * RGB.
 */
#include "ShrinkReference.h"

#include <algorithm>
#include <cmath>

QImage ReferenceShrink(const QImage& ASource, int AWidth, int AHeight) {
    const QImage source = ASource.convertToFormat(QImage::Format_RGB888);
    const int width = source.width();
    const int height = source.height();
    // Source pixels per destination pixel. For example, 10 wide shrunk to 4 gives xr 2.5, so x=1
    // covers [2.5, 5): pixel 2 with weight 0.5, and pixels 3 and 4 with weight 1.
    const double xr = double(width) / AWidth;
    const double yr = double(height) / AHeight;
    // Total weight of one destination pixel (xr*yr), used as the divisor for every pixel.
    const float area = float(double(width) * double(height) / AWidth / AHeight);
    QImage dest(AWidth, AHeight, QImage::Format_RGB888);
    for (int y = 0; y < AHeight; ++y) {
        const double sy0 = y * yr;
        // The small offset keeps an edge that falls exactly on a pixel boundary from reaching the
        // next row. With yr 2.5 and y=1, sy1 is just under 5, so row 5, which would weigh zero and
        // may lie past the last row, is not read.
        const double sy1 = (y + 1) * yr - 0.000001;
        uchar* out = dest.scanLine(y);
        for (int x = 0; x < AWidth; ++x) {
            const double sx0 = x * xr;
            const double sx1 = (x + 1) * xr - 0.000001;
            double sums[3] = {0, 0, 0};
            for (int py = int(std::floor(sy0)); py <= int(std::floor(sy1)); ++py) {
                const double wy = std::min(sy1, double(py + 1)) - std::max(sy0, double(py));
                const uchar* line = source.constScanLine(py);
                for (int px = int(std::floor(sx0)); px <= int(std::floor(sx1)); ++px) {
                    const double wx = std::min(sx1, double(px + 1)) - std::max(sx0, double(px));
                    for (int c = 0; c < 3; ++c)
                        sums[c] += wx * wy * line[px * 3 + c];
                }
            }
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = uchar(std::nearbyint(sums[c] / double(area)));
        }
    }
    return dest;
}
