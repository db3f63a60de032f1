#include "ui/IconSources.h"

#include <QDir>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Paints the picture into whatever rectangle it is given: on a widget that is at the painter's
// pixel ratio, and a pixmap asked for at N times a size is painted at N times that size.
class TPaintedIconEngine : public QIconEngine {
public:
    using TPaint = std::function<void(QPainter&, const QRect&, QIcon::Mode)>;
    explicit TPaintedIconEngine(TPaint APaint) : FPaint(std::move(APaint)) {}

    void paint(QPainter* APainter, const QRect& ARect, QIcon::Mode AMode, QIcon::State) override {
        APainter->save();
        FPaint(*APainter, ARect, AMode);
        APainter->restore();
    }
    QPixmap pixmap(const QSize& ASize, QIcon::Mode AMode, QIcon::State AState) override {
        QPixmap pixmap(ASize);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), ASize), AMode, AState);
        return pixmap;
    }
    QIconEngine* clone() const override { return new TPaintedIconEngine(FPaint); }
    bool isNull() override { return false; }

private:
    TPaint FPaint;
};

} // namespace

void ChooseIconTheme() {
    // A platform that names no icon folders or theme (offscreen, VNC, the frame buffer) gets the
    // freedesktop ones; without them only the style's own small bitmaps would show.
    QStringList folders = QIcon::themeSearchPaths();
    if (std::none_of(folders.cbegin(), folders.cend(),
                     [](const QString& AFolder) { return !AFolder.startsWith(u':'); })) {
        folders << QDir::homePath() + QStringLiteral("/.icons")
                << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                             QStringLiteral("icons"),
                                             QStandardPaths::LocateDirectory);
        QIcon::setThemeSearchPaths(folders);
    }
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
    if (QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon DrawnIcon(std::function<void(QPainter&)> APaint) {
    return QIcon(new TPaintedIconEngine(
        [APaint = std::move(APaint)](QPainter& APainter, const QRect& ARect, QIcon::Mode AMode) {
            APainter.setRenderHint(QPainter::Antialiasing);
            APainter.translate(ARect.topLeft());
            APainter.scale(ARect.width() / 16.0, ARect.height() / 16.0);
            if (AMode == QIcon::Disabled)
                APainter.setOpacity(0.45);
            APaint(APainter);
        }));
}

QIcon DisabledLookIcon(const QIcon& AIcon) {
    return QIcon(
        new TPaintedIconEngine([AIcon](QPainter& APainter, const QRect& ARect, QIcon::Mode) {
            AIcon.paint(&APainter, ARect, Qt::AlignCenter, QIcon::Disabled);
        }));
}
