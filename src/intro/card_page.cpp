#include "card_page.h"

#include "ui/glass_surface.h"
#include "ui/smooth_scroll_area.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

_CardPage::_CardPage(BackdropProvider backdrop, VideoView *frame, int width, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new SmoothScrollArea(this);
    outer->addWidget(scroll);

    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("page"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN);
    column->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    card = new GlassSurface(holder, CARD_RADIUS, CARD_TINT, std::move(backdrop), frame);
    card->setFixedWidth(width);
    row->addWidget(card);
    row->addStretch();
    column->addLayout(row);
    column->addStretch();

    body = new QVBoxLayout(card);
    body->setContentsMargins(BODY_MARGIN_X, BODY_MARGIN_Y, BODY_MARGIN_X, BODY_MARGIN_Y);
    body->setSpacing(BODY_SPACING);

    scroll->setWidget(holder);
    // setWidget makes the content fill its background, which would hide the blurred video.
    holder->setAutoFillBackground(false);
}
