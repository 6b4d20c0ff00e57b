/*
 * Paints the command pictures from lines and shapes and turns them into icons with a normal and a
 * disabled form. CommandIcon picks a painter through PainterOf, runs it once per size on a
 * transparent pixmap and passes the result through Disabled; WithDisabledForm does the last step
 * for a ready icon. Pen and brush stay set on the painter until changed, so the order of calls
 * within a picture matters.
 */
#include "AdminIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Zavolant::Admin {

namespace {

// Each picture is drawn on a 16 by 16 grid; the painter scales it.
void DrawCut(QPainter& P) {
    P.setPen(QPen(QColor(90, 90, 100), 1.4));
    P.drawLine(QPointF(5.5, 10.0), QPointF(11.5, 1.5));
    P.drawLine(QPointF(10.5, 10.0), QPointF(4.5, 1.5));
    P.setPen(QPen(QColor(170, 20, 20), 1.5));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
    P.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
}

void Page(QPainter& P, const QRectF& R) {
    P.setPen(QPen(QColor(40, 80, 150), 1.0));
    P.setBrush(Qt::white);
    P.drawRect(R);
    P.setPen(QPen(QColor(120, 150, 200), 1.0));
    // The rules start 3 below the top edge and stop 1 short of the bottom: a page from 4.5 to 14.5
    // gets them at 7.5, 10 and 12.5.
    for (double y = R.top() + 3; y < R.bottom() - 1; y += 2.5)
        P.drawLine(QPointF(R.left() + 2, y), QPointF(R.right() - 2, y));
}

void DrawCopy(QPainter& P) {
    Page(P, QRectF(1.5, 1.5, 8, 10));
    // Drawn second, so that its white fill hides the part of the first page behind it.
    Page(P, QRectF(6.5, 4.5, 8, 10));
}

void DrawPaste(QPainter& P) {
    P.setPen(QPen(QColor(110, 70, 30), 1.0));
    P.setBrush(QColor(200, 150, 80));
    P.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1.5, 1.5);
    P.setBrush(QColor(150, 150, 160));
    P.drawRect(QRectF(4.0, 1.0, 5, 3));
    Page(P, QRectF(6.5, 5.5, 8, 9.5));
}

void DrawSelectAll(QPainter& P) {
    P.setBrush(QColor(200, 220, 250));
    P.setPen(QPen(QColor(30, 70, 160), 1.0, Qt::DashLine));
    P.drawRect(QRectF(1.5, 1.5, 13, 13));
    P.setPen(QPen(QColor(30, 70, 160), 1.2));
    for (double y = 5; y <= 11; y += 3) P.drawLine(QPointF(4, y), QPointF(12, y));
}

void DrawUndo(QPainter& P) {
    QPainterPath arc;
    arc.moveTo(12.5, 13.0);
    arc.cubicTo(15.5, 7.0, 11.0, 3.5, 5.0, 5.5);
    P.setPen(QPen(QColor(30, 110, 50), 2.0, Qt::SolidLine, Qt::RoundCap));
    // With a brush set, drawPath would also fill the area between the open curve and its chord.
    P.setBrush(Qt::NoBrush);
    P.drawPath(arc);
    QPainterPath head;
    head.moveTo(1.0, 6.0);
    head.lineTo(6.5, 1.5);
    head.lineTo(7.0, 10.0);
    head.closeSubpath();
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(30, 110, 50));
    P.drawPath(head);
}

void DrawRename(QPainter& P) {
    // A name field with a pencil writing in it.
    P.setPen(QPen(QColor(60, 60, 70), 1.0));
    P.setBrush(Qt::white);
    P.drawRect(QRectF(0.5, 6.5, 12, 7));
    P.setPen(QPen(QColor(20, 20, 20), 1.2));
    P.drawLine(QPointF(2.5, 8.5), QPointF(2.5, 11.5));
    P.drawLine(QPointF(4.5, 10.0), QPointF(7.5, 10.0));
    QPainterPath pencil;
    pencil.moveTo(8.0, 12.0);
    pencil.lineTo(14.5, 3.5);
    pencil.lineTo(16.0, 5.0);
    pencil.lineTo(9.5, 13.5);
    pencil.closeSubpath();
    P.setPen(QPen(QColor(150, 90, 0), 0.8));
    P.setBrush(QColor(250, 180, 30));
    P.drawPath(pencil);
    P.setBrush(QColor(60, 40, 20));
    P.drawPolygon(QPolygonF({QPointF(8.0, 12.0), QPointF(9.5, 13.5), QPointF(7.2, 14.6)}));
}

using TPaint = void (*)(QPainter&);

TPaint PainterOf(TCommandPicture Picture) {
    switch (Picture) {
        case TCommandPicture::Cut: return DrawCut;
        case TCommandPicture::Copy: return DrawCopy;
        case TCommandPicture::Paste: return DrawPaste;
        case TCommandPicture::SelectAll: return DrawSelectAll;
        case TCommandPicture::Undo: return DrawUndo;
        case TCommandPicture::Rename: return DrawRename;
    }
    // Reached only by a value outside the enumeration, since each named picture returns above.
    return DrawRename;
}

// Grey and faded: plainly unlike the enabled picture.
QPixmap Disabled(const QPixmap& Normal) {
    // The loop below reads and writes plain ARGB words, so the image is first brought to that
    // unpremultiplied format.
    QImage image = Normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Black becomes 128 and white 128 + 85 = 213, so the picture keeps some shading but
            // loses its contrast.
            const int grey = 128 + qGray(line[x]) / 3;
            // Opaque pixels drop to 255 * 2 / 5 = 102, and fully transparent ones stay at 0.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
        }
    }
    return QPixmap::fromImage(image);
}

// The sizes a tool button asks for, at one and two device pixels per pixel.
constexpr int KSizes[] = {16, 32};

}  // namespace

QIcon CommandIcon(TCommandPicture Picture) {
    QIcon icon;
    for (int size : KSizes) {
        QPixmap normal(size, size);
        normal.fill(Qt::transparent);
        {
            // The painter lives in a block of its own because it must have ended before the pixmap
            // is copied into the icon.
            QPainter p(&normal);
            p.setRenderHint(QPainter::Antialiasing);
            // At 32 pixels the factor is 2, so a pen of width 1.4 paints 2.8 pixels wide.
            p.scale(size / 16.0, size / 16.0);
            PainterOf(Picture)(p);
        }
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(Disabled(normal), QIcon::Disabled);
    }
    return icon;
}

QIcon WithDisabledForm(const QIcon& Icon) {
    QIcon icon;
    for (int size : KSizes) {
        const QPixmap normal = Icon.pixmap(size, QIcon::Normal);
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(Disabled(normal), QIcon::Disabled);
    }
    return icon;
}

}  // namespace Zavolant::Admin
