#include "main_window.h"

#include "audio/audio_pipe.h"
#include "capture/capture_thread.h"
#include "capture/v4l2_modes.h"
#include "capture/video_devices.h"
#include "common/asset_path.h"
#include "intro/onboarding.h"
#include "intro/splash_overlay.h"
#include "legal/legal_overlay.h"
#include "panel_layout.h"
#include "settings_values.h"
#include "status_line.h"
#include "ui/choice_item.h"
#include "ui/glass_panel.h"
#include "ui/level_meter.h"
#include "ui/no_signal_screen.h"
#include "ui/toast.h"
#include "video/video_view.h"
#include "win_platform.h"
#include "window_place.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMoveEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QSettings>
#include <QShowEvent>

#include <algorithm>

MainWindow::MainWindow(MainWindowDeps deps)
    : _clock(deps.clock), _local_now(std::move(deps.local_now)), _status_text(STARTING_TEXT)
{
    setWindowTitle(QStringLiteral("Orlavo"));
    setWindowIcon(QIcon(asset_path(QStringLiteral("icon.ico"))));
    // 1280 × 720 unless the screen is smaller; the saved size, if any, replaces it below.
    resize(start_geometry(screen()->availableGeometry()).size());
    setMinimumSize(MIN_WINDOW_SIZE);
    setStyleSheet(QStringLiteral("QMainWindow { background: #000; }"));

    capture = new CaptureThread(this, deps.sources, _clock, deps.video_lister);
    connect(capture, &CaptureThread::stats, this, &MainWindow::_on_stats, Qt::QueuedConnection);
    connect(capture, &CaptureThread::status, this, &MainWindow::_on_status, Qt::QueuedConnection);
    connect(capture, &CaptureThread::granted, this, &MainWindow::_on_granted, Qt::QueuedConnection);
    // A stored frame wakes the pump at once instead of at its next poll. The pump runs while its
    // tick does, so once that is stopped (on close, or by a test that pumps by hand) so is this.
    connect(
        capture, &CaptureThread::published, this,
        [this] {
            if (tick.isActive())
                _tick();
        },
        Qt::QueuedConnection);

    audio = std::make_shared<AudioPipe>();
    // The worker's reports reach the sound lines through the event loop; none comes once the
    // worker has begun to shut down, before this window goes.
    _audio_worker = std::make_unique<AudioWorker>(audio, [this] {
        QMetaObject::invokeMethod(this, &MainWindow::_check_audio, Qt::QueuedConnection);
    });

    settings = deps.settings_file.isEmpty()
        ? new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orlavo"),
                        QStringLiteral("Orlavo"), this)
        : new QSettings(deps.settings_file, QSettings::IniFormat, this);
    onboarded = read_bool(*settings, QStringLiteral("onboarded")).value_or(false);

    _video_devices = deps.video_devices ? *deps.video_devices : list_video_devices();
    const std::optional<AudioDeviceLists> sound = deps.audio_devices
        ? deps.audio_devices
        : _audio_worker->wait_for_devices(std::chrono::milliseconds(AUDIO_LIST_WAIT_MS));
    if (sound) {
        _audio_inputs = sound->inputs;
        _audio_outputs = sound->outputs;
        _audio_listed = true;
        // Lists given by the caller stand until the worker reads the devices again.
        _audio_seen = deps.audio_devices ? 1 : _audio_worker->devices_version();
    } else {
        _hold_saved_audio_choices();
    }
    _shown_t0 = _clock();

    _save_timer.setSingleShot(true);
    _save_timer.setInterval(SAVE_DELAY_MS);
    connect(&_save_timer, &QTimer::timeout, this, &MainWindow::_save_settings);
    _card_modes_reader = deps.card_modes ? deps.card_modes : read_card_modes;
    _shots
        = new ScreenshotWriter(deps.shot_store ? deps.shot_store : ShotStore(write_new_file), this);
    connect(_shots, &ScreenshotWriter::written, this, &MainWindow::_on_shot_written);

    view = new VideoView(this, _clock);
    view->set_veil(1.0);
    setCentralWidget(view);
    // Children of the view stack in creation order, later ones above.
    nosignal = new NoSignalScreen(view);
    const BackdropProvider backdrop = [v = view] { return v->backdrop(); };
    glass = new GlassPanel(backdrop, view);
    glass->setFixedWidth(PANEL_W);
    toast = new Toast(view);
    // Clear of the panel all the while it shows, sliding too: a failure toast is long.
    toast->keep_clear_of([this] { return glass->isHidden() ? QRect() : _panel_rect(1.0); });

    // The first-run source page offers what the panel's device and input lists will hold.
    QList<ChoiceItem> video_options;
    for (const Device &d : _video_devices)
        video_options.append({QString::fromStdString(d.name), d.index});
    video_options.append({QStringLiteral("Mode démo"), QVariant()});
    QList<ChoiceItem> audio_options {{QStringLiteral("Par défaut"), QVariant()}};
    for (const Device &d : _audio_inputs)
        audio_options.append({QString::fromStdString(d.name), d.index});
    onboard = new Onboarding(view, video_options, audio_options, backdrop);
    connect(onboard, &Onboarding::completed, this, &MainWindow::_on_onboarding_done);
    connect(onboard, &Onboarding::finished, this, &MainWindow::_on_tutorial_done);
    legal = new LegalOverlay(view, backdrop, settings->fileName());
    splash = new SplashOverlay(view);
    connect(splash, &SplashOverlay::outro_began, this, &MainWindow::_on_splash_leaving);
    connect(splash, &SplashOverlay::finished, this, &MainWindow::_on_splash_done);

    connect(&anim, &QVariantAnimation::valueChanged, this, &MainWindow::_on_panel_anim);
    connect(&anim, &QVariantAnimation::finished, this, &MainWindow::_on_panel_anim_done);
    idle.setSingleShot(true);
    idle.setInterval(IDLE_MS);
    connect(&idle, &QTimer::timeout, this, &MainWindow::_hide_cursor);

    _build_panel();
    _watch_video_devices(deps);
    _bind_keys();
    _restore_settings();
    _layout_panel();
    glass->hide();

    connect(view, &VideoView::resized, this, &MainWindow::_on_view_resized);
    connect(view, &VideoView::activity, this, &MainWindow::_on_activity);
    connect(view, &VideoView::doubleClicked, this, &MainWindow::toggle_fullscreen);
    connect(view, &VideoView::clicked, this, &MainWindow::_on_view_clicked);
    _place_overlays();

    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, this, &MainWindow::_tick);
    tick.start(2);
    connect(&ui_tick, &QTimer::timeout, this, &MainWindow::_ui_tick);
    ui_tick.start(33);

    _apply_capture();
    _read_card_modes();
    _started = true;
    capture->start_capture();
    if (_audio_listed)
        _fill_audio_lists(AudioDeviceLists {_audio_inputs, _audio_outputs});
    else
        _apply_audio();
    _update_status();
    splash->start();
}

MainWindow::~MainWindow()
{
    // Before anything the worker could report to goes; bounded, like the close.
    _audio_worker->shutdown();
    if (_modes_guard) {
        const std::lock_guard hold(_modes_guard->m);
        _modes_guard->window = nullptr;
    }
    // The controls are connected to this window's members; they go first, while those exist.
    delete view;
}

double MainWindow::mean_latency_ms() const
{
    return mean_of(_latency_ms);
}

namespace {
constexpr qint64 PUMP_SLOW_NS = 4'000'000;
constexpr qint64 PUMP_YIELD_DIV = 3;
} // namespace

void MainWindow::_tick()
{
    if (!_pump_timer.isValid())
        _pump_timer.start();
    const qint64 begin = _pump_timer.nsecsElapsed();
    // Only the pump's own wake-ups (its timer, a stored frame's signal) are held back; a call
    // made directly, as the tests pump, always looks.
    const bool woken = sender() != nullptr;
    const CaptureThread::Mailbox m
        = !woken || begin >= _pump_free_ns ? capture->latest() : CaptureThread::Mailbox {};
    if (!m.frame.empty() && m.id != _last_id) {
        _last_id = m.id;
        _last_raw = m.frame;
        // The picture first, then the blurred backdrop it may be due to refresh: the rebuild
        // (a millisecond or more) stays out of the frame's delay.
        view->set_frame(m.frame, VideoView::Backdrop::Later);
        _repaint_video();
        ++_shown;
        _latency_ms.push_back((_clock() - m.t) * 1000.0);
        if (_latency_ms.size() > LATENCY_SAMPLES)
            _latency_ms.pop_front();
        view->rebuild_backdrop_if_due();
        if (_await_t && m.t >= *_await_t) {
            _await_t.reset();
            view->fade_in(FADE_IN_MS);
        }
        if (!_signal_seen) {
            _signal_seen = true;
            splash->signal_ready();
        }
        // Frames that cost more than a few milliseconds (large screens, few cores) leave the
        // event loop a third of their time before the next: without that, on a screen where
        // painting cannot keep up, every turn of the loop went to a frame and keys waited seconds.
        const qint64 end = _pump_timer.nsecsElapsed();
        _pump_free_ns = end - begin >= PUMP_SLOW_NS ? end + (end - begin) / PUMP_YIELD_DIV : 0;
    }

    if (glass->isVisible()) {
        const int64_t v = view->backdrop_version();
        if (v != _bg_version) {
            _bg_version = v;
            glass->refresh_background();
        }
    }

    view->set_blur(_p > 0.001 || panel_open || _needs_blur);

    const double now = _clock();
    if (now - _shown_t0 >= 1.0) {
        _display_fps = _shown / (now - _shown_t0);
        _shown = 0;
        _shown_t0 = now;
        _update_status();
    }
}

void MainWindow::_ui_tick()
{
    if (_p > 0.001)
        meter->feed(audio->level.load() * 4.0);
    _check_audio();
    // These two paint the blurred video themselves; this keeps it moving behind them.
    if (onboard->isVisible())
        onboard->update();
    if (legal->isVisible())
        legal->update();
}

void MainWindow::_repaint_video()
{
    // The open panel's glass changes only with the backdrop, through refresh_background. Around
    // it, the picture beside the panel goes to the window as one rectangle at once: a region of
    // several rectangles costs the window system's flush about half a millisecond more. The
    // thin bands above, below and right of the panel follow at the next turn of the event loop.
    if (glass->isVisible() && _p > 0.999 && anim.state() != QAbstractAnimation::Running) {
        const QRect g = glass->geometry();
        const QRect beside(0, 0, std::max(0, g.left()), view->height());
        view->repaint(beside);
        view->update(QRegion(view->rect()) - QRegion(g) - QRegion(beside));
    } else {
        view->repaint();
    }
}

void MainWindow::_redraw()
{
    if (_last_raw.empty())
        return;
    view->set_frame(_last_raw);
    view->update();
}

void MainWindow::_place_overlays()
{
    for (QWidget *w : std::initializer_list<QWidget *> {splash, onboard, legal, nosignal})
        w->setGeometry(view->rect());
}

void MainWindow::_on_view_resized()
{
    _layout_panel();
    toast->reposition();
    _place_overlays();
}

void MainWindow::_on_stats(float fps)
{
    _capture_fps = fps;
}

void MainWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!_fullscreen_restored) {
        _fullscreen_restored = true;
        if (read_bool(*settings, QStringLiteral("fullscreen")).value_or(false))
            QTimer::singleShot(0, this, [this] { showFullScreen(); });
    }
    if (!_titlebar_done) {
        _titlebar_done = true;
#ifdef _WIN32
        make_title_bar_dark(reinterpret_cast<void *>(winId()));
#endif
    }
}

// The window's size, place and state are choices like the others: saved 600 ms after the last
// change, so that an end nobody can catch (a display server gone) loses no more than that.
// Before the first show nothing is the user's doing.
void MainWindow::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    if (isVisible())
        _schedule_save();
}

void MainWindow::moveEvent(QMoveEvent *e)
{
    QMainWindow::moveEvent(e);
    if (isVisible())
        _schedule_save();
}

void MainWindow::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && isVisible())
        _schedule_save();
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    _save_timer.stop();
    _save_settings();
    // A screenshot being written is not lost with the window, unless its disk does not answer in
    // time: then it is given up on, and the process leaves without it.
    _shots->finish(SHOT_CLOSE_WAIT_MS);
    tick.stop();
    ui_tick.stop();
    // The sound ends while the capture does: each is bounded, and neither waits for the other.
    const auto audio_deadline = std::chrono::steady_clock::now() + AudioWorker::SHUTDOWN_WAIT;
    _audio_worker->begin_shutdown();
    capture->stop(); // waits at most 3 s for a read that never returns
    _audio_worker->shutdown(audio_deadline);
    QMainWindow::closeEvent(e);
}
