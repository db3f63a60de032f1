// Shrinks a 4000 x 3000 picture to preview sizes, beside QImage::scaled (smooth), which is the
// box-filter resize Qt offers. The picture is 32-bit, as decoded JPEGs are; the 24-bit runs show
// what a source that must be widened first costs on both sides.
#include "imaging/BitmapUtils.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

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

const QImage& Picture24() {
    static const QImage picture = Picture().convertToFormat(QImage::Format_RGB888);
    return picture;
}

// Processor time of every thread of the process (Qt's pool threads included).
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& ATime) { return ATime.tv_sec * 1e3 + ATime.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template <class TResize> void Run(benchmark::State& AState, TResize AResize) {
    const QSize size(int(AState.range(0)), int(AState.range(1)));
    const double start = ProcessCpuMs();
    for (auto _ : AState)
        benchmark::DoNotOptimize(AResize(size));
    AState.counters["all_threads_cpu_ms"] =
        (ProcessCpuMs() - start) /
        double(std::max<benchmark::IterationCount>(1, AState.iterations()));
}

void BM_Shrink(benchmark::State& AState) {
    Run(AState, [](QSize ASize) { return Shrink(Picture(), ASize.width(), ASize.height()); });
}

void BM_QtSmoothScaled(benchmark::State& AState) {
    Run(AState, [](QSize ASize) {
        return Picture().scaled(ASize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}

void BM_Shrink24BitSource(benchmark::State& AState) {
    Run(AState, [](QSize ASize) { return Shrink(Picture24(), ASize.width(), ASize.height()); });
}

void BM_QtSmoothScaled24BitSource(benchmark::State& AState) {
    Run(AState, [](QSize ASize) {
        return Picture24().scaled(ASize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}

// Wall-clock time: both sides use more than one thread.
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
