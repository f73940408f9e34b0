#include "main_window.h"

#include "audio/audio_pipe.h"
#include "capture/capture_thread.h"
#include "capture/video_devices.h"
#include "common/asset_path.h"
#include "ui/no_signal_screen.h"
#include "ui/toast.h"
#include "ui/video_view.h"
#include "win_platform.h"

#include <QCloseEvent>
#include <QIcon>
#include <QShowEvent>

#include <numeric>

MainWindow::MainWindow(MainWindowDeps deps) : _clock(deps.clock)
{
    setWindowTitle(QStringLiteral("Orlavo"));
    setWindowIcon(QIcon(asset_path(QStringLiteral("icon.ico"))));
    resize(1280, 720);
    setStyleSheet(QStringLiteral("QMainWindow { background: #000; }"));

    capture = new CaptureThread(this, deps.sources, _clock);
    connect(capture, &CaptureThread::stats, this, &MainWindow::_on_stats, Qt::QueuedConnection);
    connect(capture, &CaptureThread::status, this, &MainWindow::_on_status, Qt::QueuedConnection);

    audio = std::make_unique<AudioPipe>();

    _video_devices = deps.video_devices ? *deps.video_devices : list_video_devices();
    const AudioDeviceLists sound = deps.audio_devices ? *deps.audio_devices : list_audio_devices();
    _audio_inputs = sound.inputs;
    _audio_outputs = sound.outputs;
    _shown_t0 = _clock();

    view = new VideoView(this, _clock);
    view->set_veil(1.0);
    setCentralWidget(view);
    // Children of the view stack in creation order, later ones above.
    nosignal = new NoSignalScreen(view);
    toast = new Toast(view);

    connect(view, &VideoView::resized, this, &MainWindow::_on_view_resized);
    _place_overlays();

    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, this, &MainWindow::_tick);
    tick.start(2);
    connect(&ui_tick, &QTimer::timeout, this, &MainWindow::_ui_tick);
    ui_tick.start(33);

    _apply_capture();
    _started = true;
    capture->start_capture();
    _apply_audio();
}

MainWindow::~MainWindow() = default;

CaptureConfig MainWindow::capture_choice() const
{
    CaptureConfig c;
    if (!_video_devices.empty())
        c.device_index = _video_devices.front().index;
    c.width = 1920;
    c.height = 1080;
    c.fps = 60;
    c.codec = "YUY2";
    c.backend = "DSHOW";
    return c;
}

double MainWindow::mean_latency_ms() const
{
    if (_latency_ms.empty())
        return 0.0;
    return std::accumulate(_latency_ms.begin(), _latency_ms.end(), 0.0)
        / static_cast<double>(_latency_ms.size());
}

void MainWindow::_apply_capture()
{
    const CaptureConfig c = capture_choice();
    capture->configure(c.device_index, c.width, c.height, c.fps, c.codec, c.backend);
    _await_t = _clock();
    _last_raw = Frame();
    view->clear_frame();
    if (_started)
        view->fade_out();
}

void MainWindow::_apply_audio()
{
    // The default input and output until the panel's lists choose others.
    try {
        audio->start(std::nullopt, std::nullopt);
        _audio_msg.clear();
        _audio_mode = audio->exclusive ? QStringLiteral("Audio en mode direct : latence minimale")
                                       : QStringLiteral("Audio en mode partagé Windows");
    } catch (const std::exception &e) {
        // The program runs on without sound; the message waits for the panel's warning line.
        _audio_msg = QStringLiteral("Audio indisponible : ") + QString::fromUtf8(e.what());
        _audio_mode.clear();
    }
}

void MainWindow::_tick()
{
    const CaptureThread::Mailbox m = capture->latest();
    if (!m.frame.empty() && m.id != _last_id) {
        _last_id = m.id;
        _last_raw = m.frame;
        view->set_frame(m.frame);
        _repaint_video();
        ++_shown;
        _latency_ms.push_back((_clock() - m.t) * 1000.0);
        if (_latency_ms.size() > LATENCY_SAMPLES)
            _latency_ms.pop_front();
        if (_await_t && m.t >= *_await_t) {
            _await_t.reset();
            view->fade_in(FADE_IN_MS);
        }
        if (!_signal_seen)
            _signal_seen = true;
    }

    view->set_blur(_p > 0.001 || panel_open || _needs_blur);

    const double now = _clock();
    if (now - _shown_t0 >= 1.0) {
        _display_fps = _shown / (now - _shown_t0);
        _shown = 0;
        _shown_t0 = now;
    }
}

void MainWindow::_ui_tick() { }

void MainWindow::_repaint_video()
{
    view->repaint();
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
    nosignal->setGeometry(view->rect());
}

void MainWindow::_on_view_resized()
{
    toast->reposition();
    _place_overlays();
}

void MainWindow::_on_stats(float fps)
{
    _capture_fps = fps;
}

void MainWindow::_on_status(const QString &text)
{
    const bool no_signal = text.startsWith(QStringLiteral("Aucun signal"));
    if (no_signal) {
        _last_raw = Frame();
        view->clear_frame();
    }
    // Any other text, opening and errors included, takes the no-signal screen away.
    nosignal->set_active(no_signal);
    _status_text = text;
}

void MainWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!_titlebar_done) {
        _titlebar_done = true;
#ifdef _WIN32
        make_title_bar_dark(reinterpret_cast<void *>(winId()));
#endif
    }
}

void MainWindow::closeEvent(QCloseEvent *e)
{
    tick.stop();
    ui_tick.stop();
    audio->stop();
    capture->stop();
    QMainWindow::closeEvent(e);
}
