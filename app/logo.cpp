#include "logo.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace redumiro {

namespace {

// A landscape photo: sky, sun, a green hill, and a dark border.
void DrawPhoto(QPainter& p, const QRect& r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 180, 235));
    p.drawRect(r);
    p.setBrush(QColor(250, 205, 40));
    const int sun = std::max(3, r.height() / 4);
    p.drawEllipse(QRect(r.right() - sun - r.width() / 8, r.top() + r.height() / 8, sun, sun));
    QPainterPath hill;
    hill.moveTo(r.left(), r.bottom() + 1);
    hill.lineTo(r.left(), r.top() + r.height() * 2 / 3);
    hill.quadTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.25, r.right() + 1,
                r.top() + r.height() * 0.75);
    hill.lineTo(r.right() + 1, r.bottom() + 1);
    hill.closeSubpath();
    p.setBrush(QColor(60, 150, 70));
    p.drawPath(hill);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void DrawArrow(QPainter& p, QPointF from, QPointF to)
{
    p.setPen(QPen(QColor(128, 0, 128), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    p.setBrush(QColor(128, 0, 128));
    p.setPen(Qt::NoPen);
    QPolygonF head;
    head << to + QPointF(3, 0) << to + QPointF(-3, -4) << to + QPointF(-3, 4);
    p.drawPolygon(head);
}

} // namespace

QPixmap DrawLogo()
{
    QPixmap logo(LogoWidth, LogoHeight);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPhoto(p, QRect(3, 3, 44, 32));
    DrawArrow(p, QPointF(51, 21), QPointF(63, 21));
    DrawPhoto(p, QRect(70, 12, 24, 18));
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(128, 0, 128));
    p.drawText(QRect(0, 37, LogoWidth, 17), Qt::AlignCenter, QStringLiteral("redumiro"));
    return logo;
}

} // namespace redumiro
