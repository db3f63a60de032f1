/*
 * Draws the stream list's pictures with QPainter instead of taking them from a theme. ArrowPath
 * builds an arrow outline for each direction, and TransferIcon paints it in one of three looks.
 * BadgeIcon paints a filled circle and lets a caller-supplied function add a mark.
 * CreateStreamImageList assembles them in the fixed index order the stream list relies on.
 */
#include "ui/StreamIcons.h"
#include "ui/IconSources.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

enum class TGlyph { Down, Up, Across };
enum class TLook { Waiting, Live, Done };

const QColor kDownColor(0x1f, 0x6f, 0xd1);
const QColor kUpColor(0x2e, 0x8b, 0x3d);
const QColor kAcrossColor(0x7b, 0x3f, 0xb5);
const QColor kWaitingColor(0x8a, 0x8a, 0x8a);

// Coordinates lie between 1 and 15 on both axes; Down and Up are mirror images of each other
// across the middle line, and Across is two opposed horizontal arrows.
QPainterPath ArrowPath(TGlyph AGlyph) {
    QPainterPath path;
    switch (AGlyph) {
    case TGlyph::Down:
        path.addPolygon(
            QPolygonF({{6, 1}, {10, 1}, {10, 7}, {13.5, 7}, {8, 13.5}, {2.5, 7}, {6, 7}}));
        break;
    case TGlyph::Up:
        path.addPolygon(
            QPolygonF({{6, 14}, {10, 14}, {10, 8}, {13.5, 8}, {8, 1.5}, {2.5, 8}, {6, 8}}));
        break;
    case TGlyph::Across:
        path.addPolygon(QPolygonF({{1, 4}, {9, 4}, {9, 1.5}, {14, 5.5}, {9, 9.5}, {9, 7}, {1, 7}}));
        path.addPolygon(
            QPolygonF({{15, 9}, {7, 9}, {7, 6.5}, {2, 10.5}, {7, 14.5}, {7, 12}, {15, 12}}));
        path.setFillRule(Qt::WindingFill);
        break;
    }
    path.closeSubpath();
    return path;
}

// A waiting transfer is a grey outline, a live one a filled arrow, a done one a filled arrow
// with a check mark.
QIcon TransferIcon(TGlyph AGlyph, const QColor& AColor, TLook ALook) {
    // The lambda captures glyph, colour and look by value, so the painting function keeps its own
    // copies after this call returns.
    return DrawnIcon([=](QPainter& APainter) {
        const QPainterPath arrow = ArrowPath(AGlyph);
        // A waiting arrow ignores AColor: every waiting arrow uses the same pen and fill, so a
        // waiting download and a waiting upload differ only by direction.
        if (ALook == TLook::Waiting) {
            APainter.setPen(QPen(kWaitingColor, 1.2));
            APainter.setBrush(QColor(0xe6, 0xe6, 0xe6));
        } else {
            // darker(130) divides the colour's value by 1.3 for the outline; a done arrow is
            // filled with lighter(135), so it reads paler than a live one.
            APainter.setPen(QPen(AColor.darker(130), 0.8));
            APainter.setBrush(ALook == TLook::Done ? AColor.lighter(135) : AColor);
        }
        APainter.drawPath(arrow);
        if (ALook == TLook::Done) {
            // The check is stroked twice along the same points, first wide in white and then
            // narrower in its own colour, leaving a white border that keeps it visible over the
            // arrow.
            APainter.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPolygonF check({{7.5, 11.5}, {10, 14}, {15, 8.5}});
            APainter.drawPolyline(check);
            APainter.setPen(
                QPen(QColor(0x1e, 0x9e, 0x3a), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            APainter.drawPolyline(check);
        }
    });
}

// A round badge with a mark: cancelled, failed, no longer followed.
QIcon BadgeIcon(const QColor& AColor, const std::function<void(QPainter&)>& AMark) {
    return DrawnIcon([=](QPainter& APainter) {
        APainter.setPen(QPen(AColor.darker(140), 0.8));
        APainter.setBrush(AColor);
        APainter.drawEllipse(QRectF(1, 1, 14, 14));
        // The pen is set and the brush cleared before AMark runs, so every mark is drawn as white
        // strokes without a fill.
        APainter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        APainter.setBrush(Qt::NoBrush);
        AMark(APainter);
    });
}

} // namespace

QList<QIcon> CreateStreamImageList() {
    QList<QIcon> images;
    // The loop order fixes indexes 0 to 5: the three looks of the download arrow, then the three
    // of the upload arrow.
    for (const auto& [glyph, color] : {std::pair{TGlyph::Down, kDownColor}, {TGlyph::Up, kUpColor}})
        for (TLook look : {TLook::Waiting, TLook::Live, TLook::Done})
            images << TransferIcon(glyph, color, look);
    // The empty icon keeps the following pictures at indexes 7 to 11.
    images << QIcon(); // 6: not used
    images << TransferIcon(TGlyph::Across, kAcrossColor, TLook::Live);
    images << TransferIcon(TGlyph::Across, kAcrossColor, TLook::Done);
    // Index 9: a cross made of two diagonal strokes.
    images << BadgeIcon(QColor(0x9a, 0x9a, 0x9a), [](QPainter& APainter) {
        APainter.drawLine(QPointF(5, 5), QPointF(11, 11));
        APainter.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
    // Index 10: a vertical bar over a dot.
    images << BadgeIcon(QColor(0xd3, 0x2f, 0x2f), [](QPainter& APainter) {
        APainter.drawLine(QPointF(8, 4), QPointF(8, 9));
        APainter.drawPoint(QPointF(8, 12));
    });
    // Index 11: a curved question mark over a dot.
    images << BadgeIcon(QColor(0xe6, 0x8a, 0x00), [](QPainter& APainter) {
        QPainterPath question;
        question.moveTo(5.8, 6);
        question.cubicTo(5.8, 3.2, 10.2, 3.2, 10.2, 6);
        question.cubicTo(10.2, 7.6, 8, 7.8, 8, 9.5);
        APainter.drawPath(question);
        APainter.drawPoint(QPointF(8, 12));
    });
    return images;
}
