#include "resources/Pictures.h"

#include "resources/Version.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace quillon {

namespace {

constexpr int kIconSize = 32;
constexpr int kSplashWidth = 500;
constexpr int kSplashHeight = 200;
constexpr int kStripWidth = 32;
constexpr int kStripHeight = 15;

const QColor kNavy(0, 0, 128);
const QColor kPaper(255, 255, 255);
const QColor kQuill(255, 255, 0);
const QColor kInk(0, 0, 0);

QImage BlankImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A closed envelope in `box`: the sheet and the two lines of its flap.
void DrawEnvelope(QPainter& painter, const QRectF& box) {
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(kPaper);
    painter.drawRect(box);
    const QPointF middle(box.center().x(), box.top() + box.height() * 0.55);
    painter.drawLine(box.topLeft(), middle);
    painter.drawLine(middle, box.topRight());
}

// A quill pen from `tip` rising to the right.
void DrawQuill(QPainter& painter, const QPointF& tip, qreal length) {
    QPainterPath feather;
    feather.moveTo(tip);
    feather.cubicTo(tip + QPointF(length * 0.2, -length * 0.7),
                    tip + QPointF(length * 0.7, -length), tip + QPointF(length, -length));
    feather.cubicTo(tip + QPointF(length * 0.9, -length * 0.6),
                    tip + QPointF(length * 0.5, -length * 0.2), tip);
    painter.setPen(QPen(kInk, 1));
    painter.setBrush(kQuill);
    painter.drawPath(feather);
}

// The icon is drawn on a 32 x 32 grid and scaled to `size`, so every size has the same look.
QPixmap DrawIcon(int size) {
    QImage image = BlankImage(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / qreal(kIconSize), size / qreal(kIconSize));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 5, 5);
    DrawEnvelope(painter, QRectF(4.5, 12.5, 20, 14));
    DrawQuill(painter, QPointF(14, 22), 16);
    painter.end();
    return QPixmap::fromImage(image);
}

QPixmap DrawSplash() {
    QImage image(kSplashWidth, kSplashHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, kSplashWidth, kSplashHeight);
    sky.setColorAt(0, QColor(0, 0, 96));
    sky.setColorAt(1, QColor(40, 80, 176));
    painter.fillRect(image.rect(), sky);
    DrawEnvelope(painter, QRectF(40.5, 70.5, 110, 76));
    DrawQuill(painter, QPointF(100, 130), 80);

    QFont title(QStringLiteral("Sans Serif"));
    title.setStyleHint(QFont::SansSerif);
    title.setPixelSize(56);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(kPaper);
    painter.drawText(QRect(190, 40, 300, 80), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quillon"));

    QFont subtitle = title;
    subtitle.setPixelSize(18);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.drawText(QRect(194, 120, 300, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("POP3 mail retriever"));
    painter.end();
    return QPixmap::fromImage(image);
}

// Button 0: an envelope with an arrow down (check the mailbox). Button 1: a question mark.
QPixmap DrawToolBarStrip() {
    QImage image = BlankImage(kStripWidth, kStripHeight);
    QPainter painter(&image);
    DrawEnvelope(painter, QRectF(1.5, 6.5, 12, 7));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNavy);
    painter.drawPolygon(QPolygonF({QPointF(4, 0), QPointF(11, 0), QPointF(11, 2), QPointF(13, 2),
                                   QPointF(7.5, 6), QPointF(2, 2), QPointF(4, 2)}));

    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(kNavy);
    painter.drawText(QRect(16, 0, 16, kStripHeight), Qt::AlignCenter, QStringLiteral("?"));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

QPixmap LoadPicture(int resourceId) {
    switch (resourceId) {
    case kIconResource:
        return DrawIcon(kIconSize);
    case kSplashBitmap:
        return DrawSplash();
    default:
        return QPixmap();
    }
}

QPixmap LoadApplicationIcon(int size) {
    return size > 0 ? DrawIcon(size) : QPixmap();
}

QIcon LoadApplicationIconSet() {
    QIcon icon;
    for (const int size : kApplicationIconSizes) {
        icon.addPixmap(DrawIcon(size));
    }
    return icon;
}

QPixmap LoadToolBarStrip() {
    return DrawToolBarStrip();
}

} // namespace quillon
