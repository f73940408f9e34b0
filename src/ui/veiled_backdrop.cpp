#include "veiled_backdrop.h"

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
