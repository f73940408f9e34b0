#include "glass_group.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

GlassGroup::GlassGroup(QWidget *parent) : QWidget(parent), _box(new QVBoxLayout(this))
{
    _box->setContentsMargins(0, 0, 0, 0);
    _box->setSpacing(0);
}

void GlassGroup::add(QWidget *item)
{
    if (_count > 0) {
        auto *separator = new QWidget;
        auto *row = new QHBoxLayout(separator);
        row->setContentsMargins(SEPARATOR_INSET, 0, 0, 0);
        row->setSpacing(0);
        auto *line = new QWidget;
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(QString::fromLatin1(SEPARATOR_STYLE));
        row->addWidget(line);
        _box->addWidget(separator);
    }
    _box->addWidget(item);
    ++_count;
}

void GlassGroup::add(QLayout *item)
{
    auto *holder = new QWidget;
    holder->setLayout(item);
    add(holder);
}

void GlassGroup::paintEvent(QPaintEvent *)
{
    // The box repaints with every new backdrop behind the panel; drawn once per size and pixel
    // ratio, it is then only laid over it (an antialiased rounded box of a tall group cost more
    // than a millisecond at each).
    const double dpr = devicePixelRatioF();
    if (_box_image.size() != size() * dpr || _box_image.devicePixelRatio() != dpr) {
        _box_image = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        _box_image.setDevicePixelRatio(dpr);
        _box_image.fill(Qt::transparent);
        QPainter p(&_box_image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(OUTLINE, 1.0));
        p.setBrush(FILL);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), _box_image);
}
