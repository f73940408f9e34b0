#include "rows.h"

#include "glass_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QWidget *row_widget(const QString &label, QWidget *control, int width)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(ROW_TEXT_LEFT, 7, 12, 7);
    box->setSpacing(10);
    control->setFixedWidth(width);
    // A label that does not fit beside the control in the user's font wraps instead of pushing
    // the row, and the whole page with it, wider than the panel.
    auto *text = new QLabel(label);
    text->setWordWrap(true);
    box->addWidget(text, 1, Qt::AlignVCenter);
    box->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

std::pair<QWidget *, GlassSlider *> slider_row(const QString &label, int lo, int hi, int value,
                                               std::function<QString(int)> fmt,
                                               std::function<void(int)> on_change)
{
    auto *row = new QWidget;
    auto *box = new QVBoxLayout(row);
    box->setContentsMargins(ROW_TEXT_LEFT, 9, 14, 9);
    box->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *value_label = new QLabel(fmt(value));
    value_label->setObjectName(QStringLiteral("value"));
    header->addWidget(new QLabel(label));
    header->addStretch(1);
    header->addWidget(value_label);

    auto *slider = new GlassSlider(value);
    slider->setRange(lo, hi);
    slider->setValue(value);
    // Connected only now, so that setting the range and value above reports nothing.
    QObject::connect(slider, &QSlider::valueChanged, value_label,
                     [value_label, fmt = std::move(fmt), on_change = std::move(on_change)](int v) {
                         value_label->setText(fmt(v));
                         if (on_change)
                             on_change(v);
                     });

    box->addLayout(header);
    box->addWidget(slider);
    return {row, slider};
}
