#pragma once

#include "audio/audio_devices.h"
#include "capture/capture_config.h"
#include "capture/frame_source.h"
#include "common/device_list.h"
#include "common/frame.h"
#include "common/monotonic_clock.h"

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class AudioPipe;
class CaptureThread;
class NoSignalScreen;
class Toast;
class VideoView;

// What the window is built from. The program uses the defaults; tests replace the sources, the
// clock and the device list so that nothing depends on the machine or on waiting.
struct MainWindowDeps
{
    SourceFactory sources; // empty: capture devices and the pattern
    Clock clock = monotonic_now;
    std::optional<DeviceList> video_devices; // no value: what the system lists
    std::optional<AudioDeviceLists> audio_devices; // no value: what the audio library lists
};

// The single top-level window. It owns the capture worker and the video view, moves the newest
// frame to the screen (the frame pump, every 2 ms) and shuts everything down in order on close.
// GUI thread only; the worker's signals arrive queued.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int LATENCY_SAMPLES = 60;
    static constexpr int FADE_IN_MS = 550;

    explicit MainWindow(MainWindowDeps deps = {});
    ~MainWindow() override;

    // The capture choice that _apply_capture hands to the worker.
    CaptureConfig capture_choice() const;

    double capture_fps() const { return _capture_fps; }
    double display_fps() const { return _display_fps; }
    // Mean of the latest frame latencies, 0.0 when none was measured.
    double mean_latency_ms() const;
    const QString &status_text() const { return _status_text; }
    // Why sound is off ("Audio indisponible : …"), empty while it runs; and the mode it runs in.
    const QString &audio_msg() const { return _audio_msg; }
    const QString &audio_mode() const { return _audio_mode; }

    CaptureThread *capture = nullptr;
    std::unique_ptr<AudioPipe> audio;
    VideoView *view = nullptr;
    NoSignalScreen *nosignal = nullptr;
    Toast *toast = nullptr;
    QTimer tick;
    QTimer ui_tick;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    friend class TestMainWindow;

    void _tick();
    void _ui_tick();
    void _repaint_video();
    void _redraw();
    void _place_overlays();
    void _on_view_resized();
    void _on_stats(float fps);
    void _on_status(const QString &text);
    void _apply_capture();
    void _apply_audio();

    Clock _clock;
    DeviceList _video_devices;
    DeviceList _audio_inputs;
    DeviceList _audio_outputs;
    QString _audio_msg;
    QString _audio_mode;

    int bright = 0;
    double contrast = 1.0;
    double sat = 1.0;
    int64_t _last_id = -1;
    Frame _last_raw;
    double _capture_fps = 0.0;
    double _display_fps = 0.0;
    QString _status_text = QStringLiteral("Démarrage…");
    int _shown = 0;
    double _shown_t0 = 0.0;
    std::deque<double> _latency_ms;
    std::optional<double> _await_t = 0.0;
    bool _started = false;
    bool _titlebar_done = false;
    bool _signal_seen = false;
    bool _needs_blur = false;

    bool panel_open = false;
    double _p = 0.0;
};
