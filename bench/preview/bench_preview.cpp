// The preview pane with a 4000 x 3000 picture (a photograph-like JPEG that replaces the demo
// service's previews before the window starts):
//   - alone: decoding the JPEG file with QImageReader and shrinking it to the pane by Shrink;
//   - first picture: selecting the file in the window (its cached pictures removed) until the
//     pane shows the large picture fitted to it; the thumbnail comes first and is timed too;
//   - refit: the splitter moved step by step, each step until the pane shows the picture fitted
//     anew from the kept full picture.
//
//   bench_preview [RUNS]
//
// Needs ZUMO_BENCH_HOST, ZUMO_BENCH_CA and ZUMO_BENCH_DIR (a zumoserver started with --demo;
// bench/preview/run starts one) and QT_QPA_PLATFORM=offscreen.
#include "../lib/WindowBench.h"
#include "imaging/BitmapUtils.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>

namespace {

const QSize kPicture(4000, 3000);

// Gradients, shapes and fine noise, so that the JPEG is as large and as slow to decode as a
// photograph of that size.
QImage MakePicture() {
    QImage image(kPicture, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kPicture.height());
    sky.setColorAt(0, QColor(40, 30, 90));
    sky.setColorAt(1, QColor(250, 150, 60));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000u));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(
            QPoint(random.bounded(kPicture.width()), random.bounded(kPicture.height())),
            random.bounded(20, 300), random.bounded(20, 300));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return image;
}

// Every preview the service keeps becomes the large picture.
int ReplacePreviews(const QString& ADataFolder, const QString& APicture) {
    int count = 0;
    QDirIterator files(ADataFolder, {QStringLiteral("*.preview.jpg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile::remove(path);
        if (QFile::copy(APicture, path))
            ++count;
    }
    return count;
}

void PrintTimes(const char* AName, const std::vector<qint64>& AMicros) {
    std::printf("%-38s median %6.1f ms, min %6.1f, max %6.1f\n", AName,
                bench::Median(AMicros) / 1000.0,
                *std::min_element(AMicros.begin(), AMicros.end()) / 1000.0,
                *std::max_element(AMicros.begin(), AMicros.end()) / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::UsePrivateHome(home);
    QApplication app(argc, argv);
    const int runs = std::max(1, QApplication::arguments().value(1, "9").toInt());
    const QString data = qEnvironmentVariable("ZUMO_BENCH_DIR") + QStringLiteral("/data");
    if (qEnvironmentVariable("ZUMO_BENCH_HOST").isEmpty()) {
        std::fprintf(stderr, "usage: ZUMO_BENCH_HOST=... ZUMO_BENCH_CA=... ZUMO_BENCH_DIR=... "
                             "bench_preview [RUNS]\n");
        return 2;
    }
    const QString jpeg = home.filePath("large.jpg");
    if (!MakePicture().save(jpeg, "JPEG", 90) || ReplacePreviews(data, jpeg) == 0) {
        std::fprintf(stderr, "could not replace the service's previews in %s\n", qPrintable(data));
        return 1;
    }
    std::printf("picture %dx%d, JPEG %lld KB, %d runs\n", kPicture.width(), kPicture.height(),
                QFileInfo(jpeg).size() / 1024, runs);
    if (!bench::WriteSignedInSettings(home, "[FileView]\nPreview=1\nPreviewWidth=330\n")) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    TExplorerForm form(home.filePath("bin/zumoviewer"), {});
    form.resize(976, 540);
    form.show();
    auto* list = form.findChild<QTreeView*>("FileListView");
    auto* splitter = form.findChild<QSplitter*>("Splitter_Preview");
    auto* pane = form.findChild<QLabel*>("PreviewPanel");
    auto* image = form.findChild<QLabel*>("PreviewImage");
    auto* rows = qobject_cast<TFileListModel*>(list->model());
    TZumoFileSystem4& client = *form.ZumoFileSystem();
    const auto open = [&](const QStringList& APath) { return bench::Open(form, APath); };
    const auto rowOf = [&](const QString& AName) {
        for (int row = 0; row < rows->RowCount(); ++row) {
            if (rows->ItemAt(row)->ItemName == AName)
                return row;
        }
        return -1;
    };
    const auto select = [&](int ARow) {
        list->selectionModel()->setCurrentIndex(
            rows->index(ARow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    // The pane shows a picture of ASize fitted to the pane.
    const auto shows = [&](const QSize& ASize) {
        return image->isVisible() && !image->pixmap().isNull() &&
               image->pixmap().size() == FitPictureSize(ASize, image->size());
    };

    form.findChild<QAction*>("Act_Signin")->trigger();
    const QStringList pictures{"Home Dock", "Main Disk", "Pictures"};
    if (!client.Enabled() || !bench::Idle(form) || !open(pictures.first(1)) ||
        !open(pictures.first(2)) || !open(pictures) || rowOf("Sunset.jpg") < 0 ||
        pane->isHidden()) {
        std::fprintf(stderr, "the window did not open the demo pictures with the pane shown\n");
        return 1;
    }
    const int sunset = rowOf("Sunset.jpg");
    const int folder = rowOf("Holidays 2023");
    const QString cache = client.ItemCacheDirectory(rows->ItemAt(sunset));

    // Alone: what the window does with the delivered file, without the window.
    const QSize paneArea = image->size();
    std::vector<qint64> alone;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QImageReader reader(jpeg);
        const QImage picture = reader.read();
        const QSize shown = FitPictureSize(picture.size(), paneArea);
        const QImage small = Shrink(picture, shown.width(), shown.height());
        alone.push_back(clock.nsecsElapsed() / 1000);
        if (small.isNull())
            return 1;
    }

    // First picture: a folder row selected first (no picture), then the file.
    std::vector<qint64> thumbnail, full;
    for (int run = 0; run < runs; ++run) {
        select(folder);
        if (!bench::Until(
                [&] { return image->isHidden() && client.PreviewThreads().Count() == 0; }))
            return 1;
        QDir(cache).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        select(sunset);
        if (!bench::Until([&] { return image->isVisible() && !image->pixmap().isNull(); }))
            return 1;
        thumbnail.push_back(clock.nsecsElapsed() / 1000);
        if (!bench::Until([&] { return shows(kPicture); })) {
            std::fprintf(stderr, "the large picture was not shown\n");
            return 1;
        }
        full.push_back(clock.nsecsElapsed() / 1000);
    }

    // Refit: the pane from 330 to 650 pixels wide and back, in steps of 8 pixels.
    std::vector<qint64> steps;
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 0; step <= 40; ++step) {
            const int width = pass == 0 ? 330 + step * 8 : 650 - step * 8;
            QElapsedTimer clock;
            clock.start();
            splitter->setSizes({total - width, width});
            QCoreApplication::processEvents();
            pane->repaint();
            steps.push_back(clock.nsecsElapsed() / 1000);
            if (!shows(kPicture)) {
                std::fprintf(stderr, "the pane was not refitted at %d pixels\n", width);
                return 1;
            }
        }
    }

    PrintTimes("decode + shrink alone", alone);
    PrintTimes("selected: thumbnail shown", thumbnail);
    PrintTimes("selected: large picture shown", full);
    PrintTimes("refit per splitter step", steps);
    std::printf("large picture shown / alone: %.2f x\n",
                static_cast<double>(bench::Median(full)) / bench::Median(alone));
    return 0;
}
