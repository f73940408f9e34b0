#include "onboarding.h"

#include "source_page.h"
#include "splash_overlay.h"
#include "tutorial_page.h"
#include "ui/veiled_backdrop.h"
#include "video/video_view.h"
#include "welcome_page.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

const QString ONBOARD_QSS
    = QStringLiteral(
          "QLabel { color: rgba(255, 255, 255, 240); background: transparent; font-size: 13px; }"
          "QLabel#welcome { font-size: 26px; font-weight: 700; }"
          "QLabel#title { font-size: 22px; font-weight: 700; }"
          "QLabel#sub { color: rgba(255, 255, 255, 160); font-size: 13px; }"
          "QLabel#caption { color: rgba(255, 255, 255, 150); font-size: 12px; font-weight: 600; }"
          "QLabel#key { background: rgba(255, 255, 255, 30); border: 1px solid rgba(255, 255, 255, "
          "56);"
          " border-radius: 7px; padding: 3px 8px; font-size: 12px; font-weight: 600; }"
          "QLabel#desc { font-size: 13px; }")
    + PAGE_SCROLL_QSS;

Onboarding::Onboarding(VideoView *parent, QList<ChoiceItem> video_options,
                       QList<ChoiceItem> audio_options, BackdropProvider backdrop)
    : QWidget(parent)
    , _backdrop(std::move(backdrop))
    , _background(_backdrop, parent)
    , _stack(new QStackedWidget(this))
    , _welcome(new WelcomePage)
    , _source(new SourcePage(std::move(video_options), audio_options, _backdrop, parent))
    , _tutorial(new TutorialPage(_backdrop, parent))
    , _reveal(
          0.0, [this] { _on_reveal_step(); }, REVEAL_MS, QEasingCurve::OutCubic)
{
    // A press that no page takes must not fall through to the video view (its click closes the
    // panel, its double click goes full screen).
    setAttribute(Qt::WA_NoMousePropagation);
    setStyleSheet(ONBOARD_QSS);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    // Every page may be shown, so that two can cross-fade; which ones are is decided here.
    static_cast<QStackedLayout *>(_stack->layout())->setStackingMode(QStackedLayout::StackAll);
    for (QWidget *page : {static_cast<QWidget *>(_welcome), static_cast<QWidget *>(_source),
                          static_cast<QWidget *>(_tutorial)}) {
        page->setGraphicsEffect(new QGraphicsOpacityEffect(page));
        _stack->addWidget(page);
    }
    _settle_pages();

    _timer.setSingleShot(true);
    _timer.setInterval(WELCOME_MS);
    connect(&_timer, &QTimer::timeout, this, [this] { _go(1); });
    connect(_source, &SourcePage::validated, this, &Onboarding::_on_validated);
    connect(_tutorial, &TutorialPage::finish, this, &Onboarding::_on_finish);
    connect(&_reveal.animation(), &QAbstractAnimation::finished, this,
            &Onboarding::_on_reveal_done);
    hide();
}

void Onboarding::start()
{
    _timer.stop();
    _leaving = false;
    _stack->setCurrentIndex(0);
    _fade(0);
    // The darkened video comes over the sharp one that the intro has just revealed; the
    // welcome page's own, longer fade is under way meanwhile.
    _reveal.set(0.0);
    _reveal.to(1.0);
    show();
    raise();
    _timer.start(WELCOME_MS);
}

void Onboarding::start_under(SplashOverlay *splash)
{
    _timer.stop();
    _leaving = false;
    _stack->setCurrentIndex(0);
    _fade(0);
    _reveal.set(1.0);
    _welcome->show_logo(false);
    show();
    raise();
    splash->raise();
    splash->hand_off(
        [this, splash] {
            const QRectF here = _welcome->logo_square();
            const QPointF at = splash->mapFromGlobal(_welcome->mapToGlobal(here.topLeft()));
            return QRectF(at, here.size());
        },
        WelcomePage::LOGO_TINT);
    connect(
        splash, &SplashOverlay::finished, this,
        [this] {
            _welcome->show_logo(true);
            _timer.start(WELCOME_MS);
        },
        Qt::SingleShotConnection);
}

void Onboarding::set_audio_options(const QList<ChoiceItem> &options)
{
    _source->set_audio_options(options);
}

void Onboarding::set_saved(bool saved)
{
    _tutorial->set_saved(saved);
}

QGraphicsOpacityEffect *Onboarding::_effect(int index) const
{
    return static_cast<QGraphicsOpacityEffect *>(_stack->widget(index)->graphicsEffect());
}

void Onboarding::_go(int index)
{
    _timer.stop();
    const int from = _stack->currentIndex();
    _stack->setCurrentIndex(index);
    _fade(index, from);
}

void Onboarding::_fade(int index, int from)
{
    if (_anim)
        _anim->stop();
    if (from == index)
        from = -1;
    // A page still on its way out from an earlier change goes at once; the page that was coming
    // leaves from where its own fade had brought it.
    _outgoing = from;
    _outgoing_from = 1.0;
    for (int i = 0; i < _stack->count(); ++i) {
        if (i == index || i == from)
            continue;
        _stack->widget(i)->hide();
        _effect(i)->setEnabled(false);
    }
    if (from >= 0) {
        QGraphicsOpacityEffect *out = _effect(from);
        _outgoing_from = out->isEnabled() ? out->opacity() : 1.0;
        out->setOpacity(_outgoing_from);
        out->setEnabled(true);
        _stack->widget(from)->show();
    }

    QGraphicsOpacityEffect *effect = _effect(index);
    _stack->widget(index)->show();
    _stack->widget(index)->raise();
    _anim = new QPropertyAnimation(effect, "opacity", this);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    _anim->setDuration(FADE_MS);
    _anim->setEasingCurve(QEasingCurve::OutCubic);
    // The effects are in force only while the pages fade. Left on, they keep the pages' cards
    // from reaching the screen when they recompose under a new backdrop: their glass would
    // stay as it was while the video around them moves.
    effect->setOpacity(0.0);
    effect->setEnabled(true);
    // The page that goes fades as the one that comes appears: together as opaque as at the
    // change.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_outgoing >= 0)
            _effect(_outgoing)->setOpacity(_outgoing_from * (1.0 - value.toDouble()));
    });
    connect(_anim, &QAbstractAnimation::finished, this, &Onboarding::_settle_pages);
    _anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void Onboarding::_settle_pages()
{
    _outgoing = -1;
    for (int i = 0; i < _stack->count(); ++i) {
        _effect(i)->setEnabled(false);
        _effect(i)->setOpacity(1.0);
        _stack->widget(i)->setVisible(i == _stack->currentIndex());
    }
}

void Onboarding::_on_validated(const QVariant &video, const QVariant &audio)
{
    // The window applies and saves the choice before the next page appears.
    emit completed(video, audio);
    _go(2);
}

void Onboarding::_on_finish()
{
    if (_leaving)
        return;
    _leaving = true;
    _timer.stop();
    if (_anim)
        _anim->stop();
    _settle_pages();
    // The last page goes with the background, through its own opacity effect.
    QGraphicsOpacityEffect *effect = _effect(_stack->currentIndex());
    effect->setEnabled(true);
    effect->setOpacity(_reveal.value());
    _reveal.to(0.0);
}

void Onboarding::_on_reveal_step()
{
    if (_leaving) {
        _effect(_stack->currentIndex())->setOpacity(_reveal.value());
    }
    update();
}

void Onboarding::_on_reveal_done()
{
    if (!_leaving)
        return;
    hide();
    emit finished();
}

void Onboarding::mousePressEvent(QMouseEvent *e)
{
    if (_stack->currentIndex() == 0)
        _go(1);
    e->accept();
}

void Onboarding::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(_reveal.value());
    _background.paint(p, size(), devicePixelRatioF());
}
