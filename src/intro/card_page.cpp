#include "card_page.h"

#include "ui/glass_surface.h"
#include "ui/smooth_scroll_area.h"
#include "ui/veiled_backdrop.h"

#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>

int card_page_width(int room, int designed)
{
    return std::max(_CardPage::CARD_MIN_W, std::min(designed, room - 2 * _CardPage::PAGE_MARGIN));
}

_CardPage::_CardPage(BackdropProvider backdrop, VideoView *frame, int width, QWidget *parent)
    : QWidget(parent), _designed_w(width)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll = new SmoothScrollArea(this);
    outer->addWidget(scroll);

    card = new GlassSurface(nullptr, CARD_RADIUS, CARD_TINT, std::move(backdrop), frame);
    card->setFixedWidth(width);
    hold_centred(scroll, card, PAGE_MARGIN);

    body = new QVBoxLayout(card);
    body->setContentsMargins(BODY_MARGIN_X, BODY_MARGIN_Y, BODY_MARGIN_X, BODY_MARGIN_Y);
    body->setSpacing(BODY_SPACING);
    // What the page shows across is the viewport, narrower by the scroll bar when the card is too
    // tall for the window: the card follows it, so that it stays centred in what is seen.
    scroll->viewport()->installEventFilter(this);
}

bool _CardPage::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == scroll->viewport() && e->type() == QEvent::Resize)
        _fit_card();
    return QWidget::eventFilter(watched, e);
}

void _CardPage::_fit_card()
{
    // A narrower card is a taller one (its texts wrap), which may bring the scroll bar and so a
    // narrower viewport, never a wider one: the fit settles.
    const int w = card_page_width(scroll->viewport()->width(), _designed_w);
    if (w == card->width())
        return;
    card->setFixedWidth(w);
    // Placed again at once: the page's posted relayout would leave the card, for a turn of the
    // event loop, where its former width put it.
    scroll->widget()->layout()->activate();
}
