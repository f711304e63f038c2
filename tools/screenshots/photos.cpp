#include "photos.h"

#include "TBitmap.h"
#include "TJPEGImage.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace redumiro::screenshots {

void WriteLandscape(const std::string& path, int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 13) % 360, 160, 230));
    sky.setColorAt(1, QColor::fromHsv((30 + seed * 7) % 360, 90, 250));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 90));
    painter.drawEllipse(QPointF(width * (0.2 + 0.05 * seed), height * 0.25), height * 0.08, height * 0.08);
    painter.setBrush(QColor::fromHsv((100 + seed * 9) % 360, 170, 140));
    QPolygonF hills;
    hills << QPointF(0, height);
    for (int x = 0; x <= 20; ++x)
        hills << QPointF(width * x / 20.0, height * (0.6 + 0.1 * ((x * (seed + 3)) % 5) / 5.0));
    hills << QPointF(width, height);
    painter.drawPolygon(hills);
    painter.end();

    // The program's bitmaps are blue, green, red.
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        const uchar* rgb = picture.constScanLine(y);
        std::uint8_t* bgr = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            bgr[3 * x] = rgb[3 * x + 2];
            bgr[3 * x + 1] = rgb[3 * x + 1];
            bgr[3 * x + 2] = rgb[3 * x];
        }
    }
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(path);
}

} // namespace redumiro::screenshots
