#include "imaging/BitmapUtils.h"

#include "imaging/ShrinkKernel.h"

#include "ShrinkReference.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace {

QImage GreyPicture(int AWidth, int AHeight, const std::vector<int>& AValues) {
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            const int v = AValues[std::size_t(y * AWidth + x)];
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

QImage RandomPicture(int AWidth, int AHeight, QImage::Format AFormat, QRandomGenerator& ARandom) {
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, ARandom.generate());
    if (AFormat == QImage::Format_Indexed8) {
        QImage indexed(AWidth, AHeight, QImage::Format_Indexed8);
        QList<QRgb> palette;
        for (int i = 0; i < 16; ++i)
            palette.append(ARandom.generate() | 0xff000000u);
        indexed.setColorTable(palette);
        for (int y = 0; y < AHeight; ++y)
            for (int x = 0; x < AWidth; ++x)
                indexed.setPixel(x, y, ARandom.bounded(16));
        return indexed;
    }
    return image.convertToFormat(AFormat);
}

std::vector<QRgb> Pixels(const QImage& AImage) {
    std::vector<QRgb> pixels;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            pixels.push_back(AImage.pixel(x, y));
    return pixels;
}

struct TFixture {
    const char* Name;
    QImage Source;
    int Width;
    int Height;
    std::vector<QRgb> Expected;
};

// Worked by hand. Spans end 0.000001 short, so a span ending on a pixel border gives the last
// pixel it covers a weight of 0.999999; only a span's first pixel can weigh exactly 1.
TEST(Shrink, HandComputedPictures) {
    const TFixture fixtures[] = {
        // A = 4. Top-left block: 10 / 4 = 2.5 exactly, a tie: to the even 2. Top-right: 6 / 4 =
        // 1.5, to the even 2. Bottom-left: the 6 weighs 0.999999, 5.999994 / 4 = 1.4999985
        // gives 1. Bottom-right: (50 + 60 + 70 + 80, shortened) / 4 = 64.99998 gives 65.
        {"halving 4x4",
         GreyPicture(4, 4, {10, 0, 6, 0, 0, 0, 0, 0, 0, 6, 50, 60, 0, 0, 70, 80}),
         2,
         2,
         {qRgb(2, 2, 2), qRgb(2, 2, 2), qRgb(1, 1, 1), qRgb(65, 65, 65)}},
        // A = 1.5; vertical weight 0.999999. Left: p0 x 1 + p1 x 0.499999; right: p1 x 0.5 +
        // p2 x 0.999999. Red 255 x 0.999999 / 1.5 = 169.99983; green 127.4997 / 1.5 = 84.9998;
        // blue (9 x 0.999999 + 10 x 0.4999985) / 1.5 = 9.33; then 1.999997, 84.99992, 173.333.
        {"3x1 to 2x1",
         [] {
             QImage image(3, 1, QImage::Format_RGB888);
             image.setPixel(0, 0, qRgb(255, 0, 9));
             image.setPixel(1, 0, qRgb(0, 255, 10));
             image.setPixel(2, 0, qRgb(3, 0, 255));
             return image;
         }(),
         2,
         1,
         {qRgb(170, 85, 9), qRgb(2, 85, 173)}},
        // A = 8 / 3 held as a float is 2.6666667461; 36 (weight exactly 1) / A = 13.4999996
        // gives 13, where a double A would give the tie 13.5 and so 14.
        {"float area",
         GreyPicture(4, 2, {36, 0, 0, 0, 0, 0, 0, 0}),
         3,
         1,
         {qRgb(13, 13, 13), qRgb(0, 0, 0), qRgb(0, 0, 0)}},
    };
    for (const TFixture& f : fixtures) {
        SCOPED_TRACE(f.Name);
        const QImage result = Shrink(f.Source, f.Width, f.Height);
        ASSERT_EQ(result.size(), QSize(f.Width, f.Height));
        EXPECT_EQ(result.format(), QImage::Format_RGB888);
        EXPECT_EQ(Pixels(result), f.Expected);
        EXPECT_EQ(Pixels(ReferenceShrink(f.Source, f.Width, f.Height)), f.Expected);
    }
}

TEST(Shrink, UniformWhiteStaysWhite) {
    const QSize sizes[][2] = {{{7, 5}, {3, 2}},    {{100, 1}, {7, 1}}, {{640, 480}, {200, 150}},
                              {{13, 17}, {13, 1}}, {{5, 5}, {1, 1}},   {{1000, 3}, {999, 2}}};
    for (const auto& size : sizes) {
        QImage white(size[0], QImage::Format_RGB32);
        white.fill(Qt::white);
        const QImage result = Shrink(white, size[1].width(), size[1].height());
        ASSERT_EQ(result.size(), size[1]);
        for (QRgb pixel : Pixels(result))
            ASSERT_EQ(pixel, qRgb(255, 255, 255)) << size[0].width() << "x" << size[0].height();
    }
}

// Alpha is dropped and palettes are resolved; the source's own size gives its colours back.
TEST(Shrink, OwnSizeGivesThePlainColours) {
    QRandomGenerator random(17);
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
          QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(format);
        const QImage source = RandomPicture(23, 11, format, random);
        const QImage result = Shrink(source, 23, 11);
        EXPECT_EQ(result.format(), QImage::Format_RGB888);
        EXPECT_FALSE(result.hasAlphaChannel());
        EXPECT_EQ(result, source.convertToFormat(QImage::Format_RGB888));
    }
    QImage translucent(2, 1, QImage::Format_ARGB32);
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 0));
    translucent.setPixel(1, 0, qRgba(10, 20, 30, 128));
    EXPECT_EQ(Pixels(Shrink(translucent, 2, 1)),
              (std::vector<QRgb>{qRgb(200, 100, 50), qRgb(10, 20, 30)}));
}

TEST(Shrink, RefusesEmptyPicturesAndSizes) {
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    EXPECT_TRUE(Shrink(QImage(), 1, 1).isNull());
    EXPECT_TRUE(Shrink(one, 0, 1).isNull());
    EXPECT_TRUE(Shrink(one, 1, -1).isNull());
    EXPECT_EQ(Shrink(one, 1, 1).pixel(0, 0), qRgb(255, 0, 0));
}

// A picture smaller than the pane both ways is shown as it is; otherwise it takes the pane's
// width, or its height when the width's height does not fit.
TEST(FitPictureSize, KeepsTheAspectRatioWithinThePane) {
    const struct {
        QSize picture, pane, shown;
    } cases[] = {
        {{100, 50}, {200, 359}, {100, 50}},   // fits: unscaled
        {{800, 600}, {184, 343}, {184, 138}}, // the width decides
        {{600, 800}, {184, 100}, {75, 100}},  // the height decides
        {{184, 100}, {184, 343}, {184, 100}}, // as wide as the pane: fitted (to its own size)
        {{4000, 3000}, {200, 150}, {200, 150}}, {{3, 1000}, {184, 343}, {1, 343}},
        {{1000, 3}, {184, 343}, {184, 0}}, // nothing left to show
        {{800, 600}, {0, 343}, {0, 0}},         {{0, 600}, {184, 343}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitPictureSize(c.picture, c.pane), c.shown)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.pane.width() << "x"
            << c.pane.height();
}

// Both instruction sets of the inner loops give the plain computation's bytes.
class ShrinkLoops : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { SetShrinkBaselineOnly(GetParam()); }
    void TearDown() override { SetShrinkBaselineOnly(false); }
};

TEST_P(ShrinkLoops, MatchThePlainComputation) {
    QRandomGenerator random(4711);
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                      QImage::Format_RGB888, QImage::Format_Indexed8,
                                      QImage::Format_ARGB32_Premultiplied};
    for (int round = 0; round < 300; ++round) {
        const int width = random.bounded(1, 60);
        const int height = random.bounded(1, 60);
        const int toWidth = random.bounded(1, 70); // a few enlarge, as the arithmetic allows
        const int toHeight = random.bounded(1, 70);
        const QImage source =
            RandomPicture(width, height, formats[round % std::size(formats)], random);
        SCOPED_TRACE(testing::Message() << width << "x" << height << " -> " << toWidth << "x"
                                        << toHeight << " format " << source.format());
        ASSERT_EQ(Shrink(source, toWidth, toHeight), ReferenceShrink(source, toWidth, toHeight));
    }
    // Large enough to be shared out among threads.
    const struct {
        QSize From, To;
    } large[] = {{{1500, 1000}, {97, 61}}, {{1201, 899}, {640, 480}}};
    for (const auto& c : large) {
        const QImage source =
            RandomPicture(c.From.width(), c.From.height(), QImage::Format_RGB32, random);
        EXPECT_EQ(Shrink(source, c.To.width(), c.To.height()),
                  ReferenceShrink(source, c.To.width(), c.To.height()));
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, ShrinkLoops, ::testing::Values(false, true),
                         [](const auto& AInfo) { return AInfo.param ? "Baseline" : "Widest"; });

} // namespace
