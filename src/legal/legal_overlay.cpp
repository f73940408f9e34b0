#include "legal_overlay.h"

#include "legal_texts.h"
#include "ui/french_text.h"
#include "ui/glass_button.h"
#include "ui/glass_surface.h"
#include "ui/smooth_scroll_area.h"
#include "ui/veiled_backdrop.h"
#include "video/video_view.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *label(const QString &text, const char *name, bool wrap = false)
{
    auto *l = new QLabel(french_spacing(text));
    l->setObjectName(QString::fromLatin1(name));
    // A label whose sheet gives it padding (the headings) also takes an indent of half an "x",
    // which set the headings some 4 px right of the text under them.
    l->setIndent(0);
    l->setWordWrap(wrap);
    return l;
}

} // namespace

const QString LegalOverlay::LEGAL_QSS
    = QStringLiteral(
          "QLabel { color: rgba(255, 255, 255, 240); background: transparent; font-size: 13px; }"
          "QLabel#title { font-size: 24px; font-weight: 700; }"
          "QLabel#version { color: rgba(255, 255, 255, 150); font-size: 13px; }"
          "QLabel#h { font-size: 14px; font-weight: 600; padding: 10px 0 0 0; }"
          "QLabel#p { color: rgba(255, 255, 255, 185); font-size: 12.5px; }"
          "QLabel#foot { color: rgba(255, 255, 255, 120); font-size: 11px; padding: 6px 0 0 0; }")
    + PAGE_SCROLL_QSS;

int legal_card_width(int overlay_w)
{
    return std::max(LegalOverlay::CARD_MIN_W,
                    std::min(LegalOverlay::CARD_W, overlay_w - 2 * LegalOverlay::PAGE_MARGIN));
}

LegalOverlay::LegalOverlay(VideoView *parent, BackdropProvider backdrop,
                           const QString &settings_file)
    : QWidget(parent), _background(backdrop, parent), _scroll(new SmoothScrollArea)
{
    setAttribute(Qt::WA_NoMousePropagation);
    setStyleSheet(LEGAL_QSS);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_scroll);

    card = new GlassSurface(nullptr, CARD_RADIUS, CARD_TINT, std::move(backdrop), parent);
    card->setFixedWidth(CARD_W);
    hold_centred(_scroll, card, PAGE_MARGIN);

    auto *body = new QVBoxLayout(card);
    body->setContentsMargins(30, 28, 30, 26);
    body->setSpacing(4);
    body->addWidget(label(APP_NAME, "title"));
    body->addWidget(label(version_line(), "version", true));
    for (const auto &[heading, text] : legal_sections(settings_folder_text(settings_file))) {
        body->addWidget(label(heading, "h"));
        body->addWidget(label(text, "p", true));
    }
    body->addWidget(label(footer_line(), "foot"));
    body->addSpacing(12);
    auto *close = new GlassButton(QStringLiteral("Fermer"));
    close->setFixedHeight(CLOSE_H);
    connect(close, &QAbstractButton::clicked, this, &QWidget::hide);
    body->addWidget(close);

    hide();
}

void LegalOverlay::open_page()
{
    // A glide still running from a wheel turn before closing would carry the page on.
    _scroll->scroll_to(0);
    show();
    raise();
}

void LegalOverlay::_fit_card()
{
    const int w = legal_card_width(width());
    card->setFixedWidth(w);
    // Wrapped text makes the card's height depend on its width, which a scroll area's page does
    // not ask for; pinned, the card makes the page as tall as it needs and the page scrolls.
    card->setFixedHeight(card->layout()->totalHeightForWidth(w));
    // The page around the card follows at once: left to the posted layout requests, it is
    // not laid out again while hidden, or from inside this resize, and the card would stay
    // where the previous size put it.
    QWidget *page = _scroll->widget();
    page->layout()->invalidate();
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(_scroll, &relayout);
    page->layout()->activate();
}

void LegalOverlay::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    _fit_card();
}

void LegalOverlay::mousePressEvent(QMouseEvent *e)
{
    const QRect on_card(card->mapTo(this, QPoint(0, 0)), card->size());
    if (!on_card.contains(e->position().toPoint()))
        hide();
    e->accept();
}

void LegalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    _background.paint(p, size(), devicePixelRatioF());
}
