#include "smooth_scroll_area.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// One faded band: the piece of the widget beneath the page that it covers, laid over the page
// fully opaque at the area's edge and not at all FADE_PX inside it.
class PageFade : public QWidget
{
public:
    PageFade(QWidget *parent, bool at_top) : QWidget(parent), _at_top(at_top)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QPointer<QWidget> beneath;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!beneath)
            return;
        const double dpr = devicePixelRatioF();
        QImage piece(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        piece.setDevicePixelRatio(dpr);
        piece.fill(Qt::transparent);
        const QRect there(beneath->mapFrom(window(), mapTo(window(), QPoint())), size());
        beneath->render(&piece, QPoint(), QRegion(there), QWidget::DrawWindowBackground);
        {
            QPainter p(&piece);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient ramp(0, 0, 0, height());
            ramp.setColorAt(_at_top ? 0.0 : 1.0, QColor(0, 0, 0, 255));
            ramp.setColorAt(_at_top ? 1.0 : 0.0, QColor(0, 0, 0, 0));
            p.fillRect(rect(), ramp);
        }
        QPainter(this).drawImage(QPointF(0, 0), piece);
    }

private:
    bool _at_top;
};

} // namespace

int scroll_glide_target(int base, int angle_delta_y, int minimum, int maximum)
{
    const double aim = base - angle_delta_y * SmoothScrollArea::PIXELS_PER_DELTA;
    return static_cast<int>(std::clamp(aim, double(minimum), double(maximum)));
}

PageFades page_fades(int value, int minimum, int maximum)
{
    return {value > minimum, value < maximum};
}

SmoothScrollArea::SmoothScrollArea(QWidget *parent)
    : QScrollArea(parent)
    , _glide(
          0.0, [this] { verticalScrollBar()->setValue(static_cast<int>(_glide.value())); },
          GLIDE_MS, QEasingCurve::OutCubic)
    // Children of the area, not of the viewport, so that they stay above the page it holds.
    , _top_fade(new PageFade(this, true))
    , _bottom_fade(new PageFade(this, false))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The keyboard acts only through the window's shortcuts; with focus, a click on the page
    // would let PageDown and the arrows scroll it.
    setFocusPolicy(Qt::NoFocus);

    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &SmoothScrollArea::_update_fades);
    connect(bar, &QScrollBar::rangeChanged, this, &SmoothScrollArea::_update_fades);
}

void SmoothScrollArea::wheelEvent(QWheelEvent *e)
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= 0) {
        e->ignore();
        return;
    }
    const int base = _glide.running() ? _target : bar->value();
    _target = scroll_glide_target(base, e->angleDelta().y(), bar->minimum(), bar->maximum());

    // From where the bar is now, which a drag may have moved since the last glide.
    _glide.set(bar->value());
    _glide.to(_target);
    e->accept();
}

void SmoothScrollArea::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    _update_fades();
}

bool SmoothScrollArea::viewportEvent(QEvent *e)
{
    const bool done = QScrollArea::viewportEvent(e);
    if (e->type() == QEvent::Resize)
        _update_fades();
    return done;
}

void SmoothScrollArea::scroll_to(int y)
{
    _target = y;
    _glide.set(y);
}

void SmoothScrollArea::set_fade_beneath(QWidget *beneath)
{
    _beneath = beneath;
    for (QWidget *band : {_top_fade, _bottom_fade})
        static_cast<PageFade *>(band)->beneath = beneath;
    _update_fades();
}

PageFades SmoothScrollArea::fades() const
{
    if (!_beneath)
        return {};
    const QScrollBar *bar = verticalScrollBar();
    return page_fades(bar->value(), bar->minimum(), bar->maximum());
}

void SmoothScrollArea::_update_fades()
{
    const PageFades on = fades();
    const QRect page = viewport()->geometry();
    const int h = std::min(FADE_PX, page.height() / 2);
    _top_fade->setGeometry(page.left(), page.top(), page.width(), h);
    _bottom_fade->setGeometry(page.left(), page.bottom() + 1 - h, page.width(), h);
    _top_fade->setVisible(on.top);
    _bottom_fade->setVisible(on.bottom);
    for (QWidget *band : {_top_fade, _bottom_fade})
        if (band->isVisible())
            band->raise();
}
