#include "veiled_backdrop.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

void paint_veiled_backdrop(QPainter &p, const QRect &rect, const BackdropProvider &backdrop)
{
    // Stretched without smoothing: the image is already blurred, and this runs 30 times a second.
    const std::optional<QImage> image = backdrop ? backdrop() : std::nullopt;
    if (image && !image->isNull())
        p.drawImage(rect, *image);
    else
        p.fillRect(rect, Qt::black);
    p.fillRect(rect, PAGE_VEIL);
}

void hold_centred(QScrollArea *scroll, QWidget *card, int margin)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("page"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(margin, margin, margin, margin);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(card);
    across->addStretch(1);
    column->addStretch(1);
    column->addLayout(across);
    column->addStretch(1);
    scroll->setWidget(holder);
    // setWidget makes the content fill its background, which would hide the blurred video.
    holder->setAutoFillBackground(false);
}
