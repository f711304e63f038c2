/*
 * Paints a landscape with QPainter: a vertical sky gradient, a yellow sun and a hill band whose
 * colours, sun position and hill shape shift with seed. It then copies the RGB rows into a fixture
 * picture and saves it at path.
 */
#include "photos.h"

#include "jpeg_fixtures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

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

    testing::FixturePicture samples{width, height, 3, {}};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    samples.samples.resize(rowBytes * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(picture.constScanLine(y), rowBytes, samples.samples.data() + rowBytes * y);
    testing::SaveFixture(path, samples);
}

} // namespace redumiro::screenshots
