#pragma once

#include "audio/audio_devices.h"
#include "audio/audio_worker.h"
#include "capture/capture_config.h"
#include "capture/card_modes.h"
#include "capture/frame_source.h"
#include "capture/video_devices.h"
#include "common/card_frame.h"
#include "common/device_list.h"
#include "common/monotonic_clock.h"
#include "screenshot_writer.h"
#include "status_label.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class AudioPipe;
class CaptureThread;
class GlassCombo;
class GlassInfoButton;
class GlassPanel;
class GlassSegment;
class GlassSlider;
class GlassSwitch;
class LegalOverlay;
class LevelMeter;
class NoSignalScreen;
class Onboarding;
class QComboBox;
class QLabel;
class QHBoxLayout;
class QSettings;
class QShortcut;
class SmoothScrollArea;
class SplashOverlay;
class Toast;
class VideoDeviceWatcher;
class VideoView;

// What the window is built from. The program uses the defaults; tests replace the sources, the
// clock, the device lists and the files so that nothing depends on the machine or on waiting.
struct MainWindowDeps
{
    SourceFactory sources; // empty: capture devices and the pattern
    Clock clock = monotonic_now;
    std::optional<DeviceList> video_devices; // no value: what the system lists
    // How the video list is read again when the machine's cards change, and how the worker
    // finds the chosen card's number at each opening; called from other threads. Empty: the
    // system's enumeration, or, with `video_devices` given, that fixed list for the panel and
    // no look-up for the worker (it opens the index as chosen).
    VideoLister video_lister;
    // The folder watched for video nodes coming and going (on Windows, any folder: the system's
    // device notices). Empty: /dev when the system's cards are listed, none otherwise (the list
    // is then read again only on demand).
    QString video_folder;
    std::optional<AudioDeviceLists> audio_devices; // no value: what the audio library lists
    QString settings_file; // empty: the user's Orlavo.ini
    std::function<QDateTime()> local_now = [] { return QDateTime::currentDateTime(); };
    ShotStore shot_store; // empty: write_new_file
    // Reads what the card at an index offers, called on a thread of its own: a driver may take
    // a while to answer. Empty: the card's own lists (read_card_modes).
    std::function<CardModes(int)> card_modes;
};

// Makes current the first item of `combo` whose data equals `data` (an empty value matches the
// item without data); leaves the selection as it is when none does.
void _select_data(QComboBox *combo, const QVariant &data);

// The single top-level window. It owns the capture worker, the audio pipe, the settings store
// and the video view with everything laid over it (the no-signal screen, the glass settings
// panel, the toast, the onboarding, the legal notice and the logo intro); it moves the newest frame
// to the screen (the frame pump, every 2 ms), applies the panel's choices, keeps the status line,
// binds the shortcuts, takes screenshots, saves and restores the user's choices, and shuts
// everything down in order on close. GUI thread only; the worker's signals arrive queued.
//
// Its methods live in several files by concern: main_window.cpp (construction, frame pump,
// close), main_window_panel.cpp (the panel and its slide), main_window_status.cpp (applying
// choices, status line), main_window_keys.cpp (shortcuts, full screen, screenshots),
// main_window_settings.cpp (persistence), main_window_intro.cpp (the first-run hand-off).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int LATENCY_SAMPLES = 60;
    static constexpr int FADE_IN_MS = 550;
    static constexpr int SAVE_DELAY_MS = 600;
    static constexpr int IDLE_MS = 2500;
    static constexpr int SHOT_CLOSE_WAIT_MS = 2000; // for a screenshot still being written
    static constexpr int FAILURE_TOAST_MS = 4000; // a failure takes longer to read than a word
    // How long construction waits for the sound devices: the audio library joins the sound server
    // to list them, which normally takes tens of milliseconds, and with a frozen server forever.
    // Past this the window opens and the lists fill in when the listing comes.
    static constexpr int AUDIO_LIST_WAIT_MS = 250;

    explicit MainWindow(MainWindowDeps deps = {});
    ~MainWindow() override;

    // The capture choice of the panel's lists, as _apply_capture hands it to the worker.
    CaptureConfig capture_choice() const;

    double capture_fps() const { return _capture_fps; }
    double display_fps() const { return _display_fps; }
    double mean_latency_ms() const;
    // The latest frame latencies in milliseconds (at most LATENCY_SAMPLES), oldest first.
    const std::deque<double> &latency_samples_ms() const { return _latency_ms; }
    const QString &status_text() const { return _status_text; }

    void toggle_panel();
    void toggle_fullscreen();
    void screenshot();

    CaptureThread *capture = nullptr;
    // The pipe's volume, delay, mute and level are the window's to write and read; everything
    // else of it runs on the audio worker's thread.
    std::shared_ptr<AudioPipe> audio;
    QSettings *settings = nullptr;
    bool onboarded = false;
    VideoView *view = nullptr;
    NoSignalScreen *nosignal = nullptr;
    GlassPanel *glass = nullptr;
    Toast *toast = nullptr;
    QVariantAnimation anim;
    QTimer idle;
    QTimer tick;
    QTimer ui_tick;

    // The panel's controls.
    QLabel *dot = nullptr;
    StatusLabel *status_label = nullptr;
    QLabel *stat_capture = nullptr;
    QLabel *stat_display = nullptr;
    QLabel *stat_latency = nullptr;
    GlassCombo *cb_device = nullptr;
    GlassCombo *cb_res = nullptr;
    GlassCombo *cb_fps = nullptr;
    GlassSegment *cb_codec = nullptr;
    GlassCombo *cb_backend = nullptr;
    GlassCombo *cb_matrix = nullptr; // "Couleurs": Auto, BT.709, BT.601
    GlassCombo *cb_range = nullptr; // "Plage": Auto, Limitée, Complète
    GlassSegment *cb_scaling = nullptr; // "Mise à l'échelle": Lisse, Pixels nets
    GlassCombo *cb_in = nullptr;
    GlassCombo *cb_out = nullptr;
    GlassSlider *sl_vol = nullptr;
    GlassSlider *sl_delay = nullptr;
    GlassSlider *sl_bright = nullptr;
    GlassSlider *sl_contrast = nullptr;
    GlassSlider *sl_sat = nullptr;
    LevelMeter *meter = nullptr;
    GlassSwitch *cb_mute = nullptr;
    QLabel *audio_mode = nullptr;
    QLabel *audio_msg = nullptr;
    GlassInfoButton *info_button = nullptr;
    SmoothScrollArea *scroll = nullptr;

    // The full-view overlays, above the panel and the toast: while one shows, the panel stays as
    // it is.
    Onboarding *onboard = nullptr;
    LegalOverlay *legal = nullptr;
    SplashOverlay *splash = nullptr;

    // The persisted controls, in the order they are restored and saved.
    using ListControl = std::variant<GlassCombo *, GlassSegment *>;
    struct PersistedList
    {
        QString key;
        ListControl control;
    };
    struct PersistedSlider
    {
        QString key;
        GlassSlider *slider;
    };
    struct Persisted
    {
        std::vector<PersistedList> lists;
        std::vector<PersistedSlider> sliders;
    };
    Persisted _persisted() const;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    friend struct WindowRig;
    friend class TestMainWindow;
    friend class TestWindowPanel;
    friend class TestWindowStatus;
    friend class TestWindowKeys;
    friend class TestWindowSettings;
    friend class TestWindowIntro;
    friend class TestWindowAudioDeath;
    friend class TestWindowSoundLists;
    friend class TestWindowScreenshots;
    friend class TestWindowFailures;
    friend class TestWindowDevices;
    friend class TestWindowModes;

    // Core and frame pump.
    void _tick();
    void _ui_tick();
    void _repaint_video();
    void _redraw();
    void _place_overlays();
    void _on_view_resized();
    void _on_stats(float fps);

    // Panel.
    void _build_panel();
    QLabel *_stat_tile(QHBoxLayout *layout, const QString &caption);
    bool _modal_visible() const;
    QRect _panel_rect(double p) const;
    void _layout_panel();
    void _on_view_clicked();
    // The picture's scaling reaches the view, which shows the last frame by it at once.
    void _apply_scaling();
    void _on_panel_anim(const QVariant &value);
    void _on_panel_anim_done();
    void _watch_video_devices(const MainWindowDeps &deps);
    void _on_video_devices(const DeviceList &found);

    // Applying choices and status.
    void _apply_capture();
    void _on_granted(const QString &text);
    // A colour choice reaches the open source without reopening it.
    void _apply_colours();

    // The chosen card's own modes in the format, resolution and rate lists
    // (main_window_modes.cpp).
    void _read_card_modes();
    Q_INVOKABLE void _take_card_modes();
    void _on_card_modes(int index, const std::string &name, const CardModes &modes);
    // Fills the three lists for `wanted` from the chosen card's modes, silently.
    void _show_modes(const VideoMode &wanted);
    void _on_format_chosen();
    void _on_size_chosen();
    void _on_device_chosen();
    void _apply_audio();
    void _check_audio();
    void _show_audio_lines();
    void _fill_audio_lists(const AudioDeviceLists &lists);
    void _hold_saved_audio_choices();
    void _set_volume(int v);
    void _set_delay(int v);
    void _set_bright(int v);
    void _set_contrast(int v);
    void _set_sat(int v);
    void _push_adjust();
    void _on_mute(bool on);
    void _on_status(const QString &text);
    QString _status_color() const;
    void _update_status();
    void _flash(const QString &message);
    void _clear_flash();
    void _toast(const QString &message);

    // Shortcuts, full screen, screenshots.
    void _bind_keys();
    void _on_escape();
    void _leave_fullscreen();
    void _on_activity();
    void _hide_cursor();
    void _on_shot_written(const ShotOutcome &outcome);

    // First run.
    void _on_splash_leaving();
    void _on_splash_done();
    // The source page's audio list from the inputs the library read last.
    void _offer_sound_to_onboarding();
    void _on_onboarding_done(const QVariant &video, const QVariant &audio);
    void _on_tutorial_done();

    // Persistence.
    void _restore_settings();
    void _restore_place();
    void _keep_absent_card(const QString &name);
    void _keep_saved_mode(const ListControl &control, const QString &text);
    void _schedule_save();
    void _save_settings();
    void _report_save(bool landed);
    void _tell_save_failure();
    void _save_place();

    Clock _clock;
    std::function<QDateTime()> _local_now;
    DeviceList _video_devices;
    VideoDeviceWatcher *_video_watch = nullptr;
    std::function<CardModes(int)> _card_modes_reader;
    // The modes of the card they were read from (its index and name); none for the pattern and
    // until a reading comes back.
    CardModes _card_modes;
    std::optional<std::pair<int, std::string>> _modes_of;
    std::optional<std::pair<int, std::string>> _modes_asked;
    // Lets a reading that outlives the window find it gone.
    struct ModesGuard
    {
        struct Result
        {
            int index;
            std::string name;
            CardModes modes;
        };
        std::mutex m;
        MainWindow *window = nullptr;
        std::vector<Result> results; // readings not yet taken by the window
    };
    std::shared_ptr<ModesGuard> _modes_guard;
    DeviceList _audio_inputs;
    DeviceList _audio_outputs;

    // Opens, restarts and stops the stream off the GUI thread; its reports come back queued.
    std::unique_ptr<AudioWorker> _audio_worker;
    AudioWorker::Report _audio_report; // what the sound lines show
    bool _audio_shown = false; // the sound lines show _audio_report
    bool _audio_listed = false; // the sound lists hold the library's devices
    bool _audio_filled = false; // the sound lists were filled from a listing once
    int _audio_seen = 0; // the worker's listing the sound lists hold (devices_version)
    // The devices the last start asked for, by index.
    std::optional<std::pair<std::optional<int>, std::optional<int>>> _audio_asked;
    bool _audio_stand_in = false; // asked on the default output for a missing one

    int bright = 0;
    double contrast = 1.0;
    double sat = 1.0;
    int64_t _last_id = -1;
    CardFrame _last_raw;
    double _capture_fps = 0.0;
    double _display_fps = 0.0;
    QString _status_text;
    QString _flash_msg;
    int _shown = 0;
    double _shown_t0 = 0.0;
    std::deque<double> _latency_ms;
    // The pump's share of the GUI thread: a frame that took long to show holds the next back for
    // a part of that time, so that keys and a close are handled between frames (the newest frame
    // is shown after, those in between are dropped). Real time, whatever the window's clock.
    QElapsedTimer _pump_timer;
    qint64 _pump_free_ns = 0;
    std::optional<double> _await_t = 0.0;
    QString _granted_text; // what the card granted, when it differs from what was asked
    bool _started = false;
    bool _titlebar_done = false;
    bool _restoring = false;
    bool _fullscreen_restored = false;
    bool _signal_seen = false;
    bool _needs_blur = false;
    int64_t _bg_version = -1;

    QTimer _save_timer;
    bool panel_open = false;
    double _p = 0.0;
    std::vector<QShortcut *> _shortcuts;
    ScreenshotWriter *_shots = nullptr;
    bool _save_failed = false; // the last save did not reach the disk
    // A failed save is told once the logo intro is gone, and again only for a later change.
    int _save_changes = 0; // changes scheduled for saving, counted
    std::optional<int> _save_failure_told; // _save_changes when a failed save was last told
    bool _save_failure_held = false; // failed during the intro, told at its end
};
