#pragma once

#include "video/backdrop_provider.h"
#include "ui/veiled_backdrop.h"

#include <QString>
#include <QWidget>

class GlassSurface;
class SmoothScrollArea;
class VideoView;

// The card's width in an overlay `overlay_w` wide: CARD_W while 24 px stay clear on each side,
// narrower down to 300 px, never less.
int legal_card_width(int overlay_w);

// The legal notice: a scrollable glass card over the darkened, blurred video, opened from the
// panel's info button. "Fermer", Esc (the window's) or a press beside the card hide it; the
// panel beneath stays as it was. It swallows every press.
// Child of the video view, which is also its cards' frame; lives as long as the window. GUI
// thread only; logical pixels.
class LegalOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CARD_W = 520;
    static constexpr int CARD_MIN_W = 300;
    static constexpr int PAGE_MARGIN = 24;
    static constexpr double CARD_RADIUS = 30.0;
    static inline const QColor CARD_TINT {18, 20, 27, 160};
    static constexpr int CLOSE_H = 42;
    static const QString LEGAL_QSS;

    // `settings_file` is the settings store's file, whose folder the notice names.
    LegalOverlay(VideoView *parent, BackdropProvider backdrop, const QString &settings_file);

    // Shows the notice from its top.
    void open_page();

    GlassSurface *card = nullptr;
    SmoothScrollArea *scroll() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _fit_card();

    VeiledBackdrop _background;
    SmoothScrollArea *_scroll;
};
