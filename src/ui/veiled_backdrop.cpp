#include "veiled_backdrop.h"

#include "common/rounding.h"
#include "video/video_view.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <opencv2/imgproc.hpp>

#include <algorithm>

VeiledBackdrop::VeiledBackdrop(BackdropProvider backdrop, const VideoView *frame)
    : _backdrop(std::move(backdrop)), _frame(frame)
{ }

void VeiledBackdrop::paint(QPainter &p, QSize size, double dpr)
{
    const Key key {_frame ? _frame->backdrop_version() : -1, size, dpr};
    if (!_frame || _key != key) {
        const QSize pixels(std::max(1, round_even(size.width() * dpr)),
                           std::max(1, round_even(size.height() * dpr)));
        const std::optional<QImage> image = _backdrop ? _backdrop() : std::nullopt;
        _picture = QImage(pixels, QImage::Format_RGB32);
        if (image && !image->isNull()) {
            // The veil goes on the small image: laid before or after a bilinear enlargement it
            // gives the same picture, and there it costs a sixty-fourth.
            QImage small = image->convertToFormat(QImage::Format_RGB32);
            QPainter veil(&small);
            veil.fillRect(small.rect(), PAGE_VEIL);
            veil.end();
            // Enlarged smooth, once per version: stretched at every repaint without smoothing,
            // the eighth-size image showed its blocks.
            const cv::Mat from(small.height(), small.width(), CV_8UC4, small.bits(),
                               size_t(small.bytesPerLine()));
            cv::Mat to(pixels.height(), pixels.width(), CV_8UC4, _picture.bits(),
                       size_t(_picture.bytesPerLine()));
            cv::resize(from, to, to.size(), 0, 0, cv::INTER_LINEAR);
        } else {
            _picture.fill(Qt::black);
            QPainter veil(&_picture);
            veil.fillRect(_picture.rect(), PAGE_VEIL);
        }
        _picture.setDevicePixelRatio(dpr);
        _key = key;
    }
    p.drawImage(QPointF(0, 0), _picture);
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
