#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QLabel;
class TestIntroHandoff;

// The welcome title as rich text: the greeting, then the product name in the accent colour.
QString welcome_title_html();

// The onboarding's first page: the logo and the welcome title, centred, on no card; it paints no
// background of its own, so the overlay's darkened video shows around them.
// Owned by the overlay's page stack. GUI thread only. Logical pixels.
class WelcomePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr double LOGO_SIZE = 120.0;
    static inline const QColor LOGO_TINT {255, 255, 255, 245};
    static constexpr int LOGO_GAP = 22; // between the logo and the title
    static constexpr double TITLE_LETTER_SPACING = 3.0; // absolute, in pixels
    static constexpr int TITLE_MARGIN = 24; // kept clear on each side when the title wraps
    static inline const QString GREETING = QStringLiteral("BIENVENUE SUR ");
    static inline const QString PRODUCT = QStringLiteral("ORLAVO");

    explicit WelcomePage(QWidget *parent = nullptr);

    // The square of LOGO_SIZE the logo fills, in the page's coordinates, where its label paints it.
    QRectF logo_square() const;
    // Whether the page paints its logo: not while the logo intro brings it into place. The
    // logo's room is kept either way, so nothing else on the page moves.
    void show_logo(bool shown);

private:
    friend class TestOnboarding;
    friend class ::TestIntroHandoff;

    QLabel *_logo;
    QLabel *_title;
};
