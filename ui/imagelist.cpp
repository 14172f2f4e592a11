/*
 * Paints the editor's small icons in code instead of loading image files. Each Draw function
 * paints one 16×16 picture with a QPainter. Render gives a painter a transparent pixmap with
 * antialiasing off and wraps the result in a QIcon. makeImageList renders the painters in the
 * order of its array, so that array fixes each icon's position in the returned list. makeAppIcon
 * builds a separate application icon at several sizes.
 */
#include "imagelist.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace skyreef {

namespace {

using Painter = void (*)(QPainter&);

void DrawFolder(QPainter& p) {
    p.setBrush(QColor(230, 190, 80));
    p.setPen(QColor(120, 90, 20));
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
}

void DrawDisk(QPainter& p) {
    p.setBrush(QColor(40, 80, 170));
    p.setPen(QColor(20, 40, 90));
    p.drawRect(1, 1, 13, 13);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(3, 9, 9, 5);
}

void DrawQuestion(QPainter& p) {
    // The question mark is drawn, not typeset: a font loaded for one glyph
    // would cost the window's start-up more than all other icons together.
    p.setBrush(QColor(50, 120, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, 15, 15);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree. This arc starts at 180° and, with its
    // negative span, sweeps 270° clockwise.
    p.drawArc(5, 3, 6, 5, 180 * 16, -270 * 16);
    p.drawLine(8, 8, 8, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(7, 11, 2, 2);
}

void DrawExit(QPainter& p) {
    p.setPen(QPen(QColor(190, 30, 30), 2));
    p.drawLine(3, 3, 12, 12);
    p.drawLine(12, 3, 3, 12);
}

void DrawArrowBack(QPainter& p, const QColor& body) {
    p.setBrush(body);
    // The outline is a darker shade of the body colour, so each caller sets the look with one
    // colour.
    p.setPen(body.darker());
    p.drawRect(5, 3, 9, 11);
    QPainterPath arrow;
    arrow.moveTo(1, 6);
    arrow.lineTo(6, 1);
    arrow.lineTo(6, 11);
    arrow.closeSubpath();
    p.setBrush(QColor(30, 150, 60));
    p.drawPath(arrow);
}

void DrawRestoreLevel(QPainter& p) {
    // DrawRestoreLevel and DrawRestoreRom share one shape and differ only in the body colour.
    DrawArrowBack(p, QColor(140, 200, 120));
}
void DrawRestoreRom(QPainter& p) {
    DrawArrowBack(p, QColor(190, 190, 190));
}

void DrawSwatches(QPainter& p) {
    const QColor colours[] = {QColor(252, 56, 0), QColor(0, 184, 0), QColor(0, 120, 252),
                              QColor(252, 184, 0)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        p.setPen(Qt::black);
        // The swatches form a 2×2 grid: i = 0 sits at (1,1), 1 at (8,1), 2 at (1,8) and 3 at
        // (8,8), each square 6 pixels wide plus its pen.
        p.drawRect(1 + (i % 2) * 7, 1 + (i / 2) * 7, 6, 6);
    }
}

void DrawRestorePalette(QPainter& p) {
    DrawSwatches(p);
    p.setPen(QPen(Qt::white, 2));
    p.drawArc(4, 4, 8, 8, 30 * 16, 270 * 16);
}

void DrawLoadPalette(QPainter& p) {
    DrawSwatches(p);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(8, 3, 8, 12);
    p.drawLine(5, 9, 8, 12);
    p.drawLine(11, 9, 8, 12);
}

void DrawSavePalette(QPainter& p) {
    DrawSwatches(p);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(8, 3, 8, 12);
    p.drawLine(5, 6, 8, 3);
    p.drawLine(11, 6, 8, 3);
}

void DrawInfo(QPainter& p) {
    p.setBrush(QColor(40, 140, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(0, 0, 15, 15);
    p.setBrush(Qt::white);
    p.drawRect(7, 6, 2, 6);
    p.drawRect(7, 3, 2, 2);
}

// Draws nothing, which leaves a fully transparent icon for the array slots at indices 7 and 11.
void DrawBlank(QPainter&) {}

QIcon Render(Painter paint) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // With antialiasing off, lines and rectangles fall on whole pixels, so the 16-pixel shapes
    // stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    paint(p);
    return QIcon(pixmap);
}

} // namespace

QList<QIcon> makeImageList() {
    // The array has exactly 12 entries, and each entry yields one icon, in this order.
    const Painter painters[12] = {DrawFolder,       DrawDisk,        DrawQuestion,       DrawExit,
                                  DrawRestoreLevel, DrawRestoreRom,  DrawRestorePalette, DrawBlank,
                                  DrawLoadPalette,  DrawSavePalette, DrawInfo,           DrawBlank};
    QList<QIcon> icons;
    for (Painter p : painters) {
        icons.append(Render(p));
    }
    return icons;
}

QIcon makeAppIcon() {
    QIcon icon;
    // Each size gets its own pixmap, so the icon is drawn sharp at every size instead of being
    // scaled.
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(QColor(20, 90, 170));
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(230, 200, 110));
        p.setPen(Qt::NoPen);
        // Coordinates are fractions of the size: at 32 pixels the ellipse starts at (4.8, 17.6)
        // and is 22.4 × 11.2.
        p.drawEllipse(QRectF(size * 0.15, size * 0.55, size * 0.7, size * 0.35));
        p.setBrush(QColor(240, 240, 240));
        QPainterPath plane;
        plane.moveTo(size * 0.5, size * 0.1);
        plane.lineTo(size * 0.85, size * 0.45);
        plane.lineTo(size * 0.15, size * 0.45);
        plane.closeSubpath();
        p.drawPath(plane);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace skyreef
