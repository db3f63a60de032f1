#pragma once
// Shrinking of pictures by area averaging.
#include <QImage>

// A new AWidth x AHeight picture in 24-bit colour (QImage::Format_RGB888) whose every pixel is
// the average of the source area it covers, each source pixel weighted by the fraction of it
// that lies inside. Transparency and palettes are not carried over. A null image for a source
// without pixels or a size below 1 x 1.
QImage Shrink(const QImage& ASource, int AWidth, int AHeight);

// The size at which a picture of APicture is shown in an area of AArea, keeping its aspect
// ratio: its own size when it is smaller than the area both ways; otherwise the area's width and
// the height that goes with it, or, when that height does not fit, the area's height and the
// width that goes with it (fractions dropped). A size below 1 x 1 when nothing can be shown.
QSize FitPictureSize(const QSize& APicture, const QSize& AArea);
