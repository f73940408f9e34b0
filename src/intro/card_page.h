#pragma once

#include "video/backdrop_provider.h"

#include <QColor>
#include <QWidget>

class GlassSurface;
class QVBoxLayout;
class SmoothScrollArea;
class VideoView;

// The card's width on a page whose scroll area shows `room` px across: `designed` while 24 px stay
// clear on each side, narrower down to CARD_MIN_W, never less.
int card_page_width(int room, int designed);

// The common frame of the onboarding's card pages: one glass card, of its designed width where the
// page has room for it and narrower where it has not, centred both ways while the page has room
// and scrolling vertically (never horizontally) when it has not.
// Subclasses fill `body`. The page and the scroll area paint nothing of their own, so the
// overlay's background shows around the card.
// Owned by the overlay's page stack; `frame`, the video view, must be an ancestor and outlive it.
// GUI thread only. Logical pixels.
class _CardPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CARD_W = 460;
    // The narrowest card: a page narrower than it and its margins is cut at the right, as the
    // legal notice is.
    static constexpr int CARD_MIN_W = 300;
    static constexpr double CARD_RADIUS = 30.0;
    static inline const QColor CARD_TINT {18, 20, 27, 150};
    static constexpr int BODY_MARGIN_X = 30;
    static constexpr int BODY_MARGIN_Y = 28;
    static constexpr int BODY_SPACING = 10;
    static constexpr int PAGE_MARGIN = 24; // around the card, inside the scrolled holder

    _CardPage(BackdropProvider backdrop, VideoView *frame, int width = CARD_W,
              QWidget *parent = nullptr);

    GlassSurface *card;
    QVBoxLayout *body;
    SmoothScrollArea *scroll;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _fit_card();

    int _designed_w;
};
