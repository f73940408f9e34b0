#include "welcome_page.h"

#include "ui/glass_paint.h"
#include "ui/palette.h"

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

QString welcome_title_html()
{
    return WelcomePage::GREETING.toHtmlEscaped() + QStringLiteral("<span style=\"color: ")
        + ACCENT.name(QColor::HexRgb).toUpper() + QStringLiteral(";\">")
        + WelcomePage::PRODUCT.toHtmlEscaped() + QStringLiteral("</span>");
}

WelcomePage::WelcomePage(QWidget *parent) : QWidget(parent), _logo(new QLabel), _title(new QLabel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);

    _logo->setPixmap(logo_pixmap(LOGO_SIZE, LOGO_TINT, devicePixelRatioF()));
    _logo->setAlignment(Qt::AlignCenter);
    QSizePolicy policy = _logo->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    _logo->setSizePolicy(policy);
    layout->addWidget(_logo);
    layout->addSpacing(LOGO_GAP);

    _title->setObjectName(QStringLiteral("welcome"));
    _title->setTextFormat(Qt::RichText);
    _title->setText(welcome_title_html());
    _title->setAlignment(Qt::AlignCenter);
    // In a narrow window the title breaks between its words rather than running past both edges.
    _title->setWordWrap(true);
    _title->setContentsMargins(TITLE_MARGIN, 0, TITLE_MARGIN, 0);
    // The sheet gives size and weight; the spacing comes on top through the label's own font.
    QFont font = _title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, TITLE_LETTER_SPACING);
    _title->setFont(font);
    layout->addWidget(_title);
    layout->addStretch(1);
}

QRectF WelcomePage::logo_square() const
{
    // As the label places its picture: centred in whole pixels.
    const QPixmap picture = _logo->pixmap();
    const QRect painted
        = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                              (picture.deviceIndependentSize()).toSize(), _logo->contentsRect());
    QRectF square(0, 0, LOGO_SIZE, LOGO_SIZE);
    square.moveCenter(QRectF(painted).center() + QPointF(_logo->pos()));
    return square;
}

void WelcomePage::show_logo(bool shown)
{
    _logo->setVisible(shown);
}
