// zumo_screengrab: saves a picture of the X screen (or a part of it) as PNG, for
// scripts/screenshots. It waits until the screen has settled: two grabs in a row alike.
//
//     zumo_screengrab out.png [x y width height]
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2 && args.size() != 6) {
        std::fprintf(stderr, "usage: zumo_screengrab out.png [x y width height]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "zumo_screengrab: no screen\n");
        return 1;
    }
    QRect area = screen->geometry();
    if (args.size() == 6)
        area = QRect(args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt());

    QImage last;
    const QDeadlineTimer deadline(20000);
    for (;;) {
        const QImage image =
            screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        if (!image.isNull() && image == last)
            break;
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "zumo_screengrab: the screen did not settle\n");
            break;
        }
        last = image;
        QThread::msleep(500);
    }
    if (last.isNull() || !last.save(args[1], "PNG")) {
        std::fprintf(stderr, "zumo_screengrab: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
