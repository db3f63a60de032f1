// Shrinks a 4000 x 3000 picture to preview sizes, beside QImage::scaled (smooth), which is the
// box-filter resize Qt offers. The picture is 32-bit, as decoded JPEGs are.
#include "imaging/BitmapUtils.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

const QImage& Picture() {
    static const QImage picture = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 0xff, (x ^ y) & 0xff, ((x * y) >> 3) & 0xff);
        }
        return image;
    }();
    return picture;
}

void BM_Shrink(benchmark::State& AState) {
    const int width = int(AState.range(0));
    const int height = int(AState.range(1));
    for (auto _ : AState)
        benchmark::DoNotOptimize(Shrink(Picture(), width, height));
}

void BM_QtSmoothScaled(benchmark::State& AState) {
    const QSize size(int(AState.range(0)), int(AState.range(1)));
    for (auto _ : AState)
        benchmark::DoNotOptimize(
            Picture().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void BM_Shrink24BitSource(benchmark::State& AState) {
    static const QImage picture = Picture().convertToFormat(QImage::Format_RGB888);
    for (auto _ : AState)
        benchmark::DoNotOptimize(Shrink(picture, int(AState.range(0)), int(AState.range(1))));
}

void BM_QtSmoothScaled24BitSource(benchmark::State& AState) {
    static const QImage picture = Picture().convertToFormat(QImage::Format_RGB888);
    const QSize size(int(AState.range(0)), int(AState.range(1)));
    for (auto _ : AState)
        benchmark::DoNotOptimize(
            picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Wall-clock time: both sides may use more than one thread.
#define ZUMO_PREVIEW_SIZES(Name)                                                                   \
    BENCHMARK(Name)                                                                                \
        ->Args({200, 150})                                                                         \
        ->Args({640, 480})                                                                         \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()

ZUMO_PREVIEW_SIZES(BM_Shrink);
ZUMO_PREVIEW_SIZES(BM_QtSmoothScaled);
ZUMO_PREVIEW_SIZES(BM_Shrink24BitSource);
ZUMO_PREVIEW_SIZES(BM_QtSmoothScaled24BitSource);

} // namespace

BENCHMARK_MAIN();
