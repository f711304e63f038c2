#include "logo.h"

#include <QFont>
#include <QPainter>

namespace redumiro {

namespace {

// The icon's drawing, built into the program (app/CMakeLists.txt).
const QString IconDrawing = QStringLiteral(":/redumiro/logo/redumiro.svg");

// The part of the icon's 256 x 256 drawing that holds the two photos and the arrow; the empty
// margin around them would only make them smaller.
const QRectF IconContents(6, 30, 244, 196);

} // namespace

TLogo::TLogo(QWidget* parent) : QWidget(parent), icon_(IconDrawing)
{
    icon_.setViewBox(IconContents);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(LogoWidth, LogoHeight);
}

void TLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const qreal height = 34, width = height * IconContents.width() / IconContents.height();
    icon_.render(&p, QRectF((LogoWidth - width) / 2, 2, width, height));
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(128, 0, 128));
    p.drawText(QRect(0, 37, LogoWidth, 17), Qt::AlignCenter, QStringLiteral("redumiro"));
}

} // namespace redumiro
