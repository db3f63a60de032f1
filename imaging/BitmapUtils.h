#pragma once
// Shrinking of pictures by area averaging.
#include <QImage>

// A new AWidth x AHeight picture in 24-bit colour (QImage::Format_RGB888) whose every pixel is
// the average of the source area it covers, each source pixel weighted by the fraction of it
// that lies inside. Transparency and palettes are not carried over. A null image for a source
// without pixels or a size below 1 x 1.
QImage Shrink(const QImage& ASource, int AWidth, int AHeight);
