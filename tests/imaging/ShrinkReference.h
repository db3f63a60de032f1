#pragma once
// The area-averaging shrink written the plain way, one destination pixel at a time, as the
// yardstick for the optimised one.
#include <QImage>

QImage ReferenceShrink(const QImage& ASource, int AWidth, int AHeight);
