#pragma once

#include "ui/choice_item.h"
#include "ui/veiled_backdrop.h"
#include "video/backdrop_provider.h"
#include "video/tween.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QStackedWidget;
class SourcePage;
class SplashOverlay;
class TestIntroHandoff;
class TutorialPage;
class VideoView;
class WelcomePage;

// The style sheet of the overlay's labels, scroll areas and scroll bars.
extern const QString ONBOARD_QSS;

// The first-run overlay over the whole video view: the blurred video, darkened, behind three
// pages shown one after the other (welcome, source choice, shortcuts), each fading in as it
// comes while the one it replaces fades out. The overlay itself fades in over the video when it
// starts on its own (or is there at once beneath the logo intro that hands over to it) and out
// when its last page is closed. It swallows every press that reaches it, so none reaches the
// video view. It decides nothing itself: saving the source page is announced by `completed`,
// closing the last page by `finished`, and the window applies the choices.
// Owned by the video view, its parent, which the window keeps it covering; started at most once.
// GUI thread only. Times in milliseconds, opacities 0.0 to 1.0.
class Onboarding : public QWidget
{
    Q_OBJECT

public:
    static constexpr int WELCOME_MS = 2800; // the welcome page's stay without a press
    static constexpr int FADE_MS = 460; // a page's own fade as it comes
    static constexpr int REVEAL_MS = 300; // the whole overlay's, over the video, in and out
    static inline const QColor VEIL = PAGE_VEIL; // over the backdrop, or over black without one

    Onboarding(VideoView *parent, QList<ChoiceItem> video_options, QList<ChoiceItem> audio_options,
               BackdropProvider backdrop);

    // Shows the welcome page and starts its timer.
    void start();
    // Starts beneath the logo intro as its outro begins, so that the intro's black gives way to
    // the darkened video and never to the sharp one: the background is there at once under the
    // black, and the welcome page's logo is the intro's, which glides into its place; the page
    // paints it itself, and its stay begins, once the intro is gone. `splash` lies above the
    // overlay and must outlive the hand-off.
    void start_under(SplashOverlay *splash);
    // The source page's audio list anew (see SourcePage::set_audio_options).
    void set_audio_options(const QList<ChoiceItem> &options);
    // Whether the choice made on the source page could be saved, which the shortcut page tells.
    void set_saved(bool saved);

signals:
    // The source page was saved: the data of the chosen video and audio items, either possibly
    // the empty value.
    void completed(const QVariant &video, const QVariant &audio);
    // The shortcut page was closed and the overlay, faded out, has hidden itself.
    void finished();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    friend class TestOnboarding;
    friend class ::TestIntroHandoff;

    QGraphicsOpacityEffect *_effect(int index) const;
    void _go(int index);
    // Fades page `index` in and page `from` (when another one) out together; any other page goes
    // at once.
    void _fade(int index, int from = -1);
    // Only the current page shown, as it is, its effect off.
    void _settle_pages();
    void _on_validated(const QVariant &video, const QVariant &audio);
    void _on_finish();
    void _on_reveal_step();
    void _on_reveal_done();

    BackdropProvider _backdrop;
    VeiledBackdrop _background;
    QStackedWidget *_stack;
    WelcomePage *_welcome;
    SourcePage *_source;
    TutorialPage *_tutorial;
    QPointer<QPropertyAnimation> _anim; // the fade in progress, if any: the incoming page's
    int _outgoing = -1; // the page fading out beside it, or -1
    double _outgoing_from = 1.0; // that page's opacity when its fade began
    QTimer _timer;
    Tween _reveal; // the overlay's opacity over the video, 0.0 to 1.0
    bool _leaving = false; // fading out after the last page was closed
};
