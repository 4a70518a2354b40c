/*
 * Draws the icon with QPainter on a 32-unit design grid scaled to any requested size. The 32-pixel
 * drawing is then mapped onto sixteen fixed colours plus a transparent index. ProgramIcon bundles
 * that indexed image with full-colour renders at larger sizes.
 */
#include "ui/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

QImage ProgramIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are in the 32 × 32 design space; at size 64, each unit becomes 2 pixels.
    p.scale(size / 32.0, size / 32.0);
    // Frame, as of a slide.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(192, 192, 192));
    // The half-pixel offsets centre the 1-unit pen on pixel rows and columns, so at size 32 the
    // outline covers whole pixels.
    p.drawRect(QRectF(1.5, 3.5, 29, 25));
    // Sky.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 255, 255));
    p.drawRect(QRectF(4, 6, 24, 20));
    // Sun.
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QRectF(20, 8, 6, 6));
    // Hills.
    QPainterPath back;
    back.moveTo(4, 22);
    back.lineTo(11, 12);
    back.lineTo(17, 19);
    back.lineTo(21, 15);
    back.lineTo(28, 22);
    back.lineTo(28, 26);
    back.lineTo(4, 26);
    back.closeSubpath();
    p.setBrush(QColor(0, 128, 0));
    p.drawPath(back);
    p.setBrush(QColor(0, 255, 0));
    // The light strip is painted over the bottom band of the dark hills path.
    p.drawRect(QRectF(4, 22, 24, 4));
    p.end();
    return image;
}

QImage ProgramIcon16Colour()
{
    // The sixteen colours of the classic desktop palette.
    static const QList<QRgb> palette = {
        qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    const QImage drawing = ProgramIconImage(32);
    QImage icon(32, 32, QImage::Format_Indexed8);
    QList<QRgb> table = palette;
    // Index 16, after the sixteen palette colours, is the transparent entry.
    table.append(qRgba(0, 0, 0, 0)); // transparent
    icon.setColorTable(table);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb c = drawing.pixel(x, y);
            // Pixels less than half opaque become transparent, so antialiased edges snap either to
            // index 16 or to a solid colour.
            if (qAlpha(c) < 128) {
                icon.setPixel(x, y, 16);
                continue;
            }
            // The nearest colour is chosen by squared RGB distance. Because the comparison is
            // strict, a tie keeps the lower index.
            int best = 0;
            int bestDistance = INT_MAX;
            for (int i = 0; i < 16; ++i) {
                const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                          db = qBlue(c) - qBlue(palette[i]);
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            icon.setPixel(x, y, static_cast<uint>(best));
        }
    }
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(ProgramIcon16Colour()));
    // Only the 32-pixel form is the 16-colour image; every other size is full colour.
    for (int size : {16, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    return icon;
}
