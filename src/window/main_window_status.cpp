// What the panel's choices do, and the status line that tells how things stand.
#include "main_window.h"

#include "audio/audio_pipe.h"
#include "capture/capture_thread.h"
#include "capture/video_device_watcher.h"
#include "card_choices.h"
#include "intro/splash_overlay.h"
#include "settings_values.h"
#include "sound_choices.h"
#include "status_label.h"
#include "status_line.h"
#include "ui/glass_combo.h"
#include "ui/glass_popup.h"
#include "ui/glass_segment.h"
#include "ui/no_signal_screen.h"
#include "ui/toast.h"
#include "video/video_view.h"

#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

std::optional<int> index_of(const QVariant &data)
{
    if (!data.isValid())
        return std::nullopt;
    return data.toInt();
}

} // namespace

CaptureConfig MainWindow::capture_choice() const
{
    CaptureConfig c;
    c.device_index = index_of(cb_device->currentData());
    if (c.device_index)
        c.device_name = saved_text(*cb_device).toStdString();
    const QSize size = cb_res->currentData().toSize();
    c.width = size.width();
    c.height = size.height();
    c.fps = cb_fps->currentData().toInt();
    c.codec = cb_codec->currentData().toString().toStdString();
    c.backend = cb_backend->currentData().toString().toStdString();
    c.colour_matrix = cb_matrix->currentText().toStdString();
    c.colour_range = cb_range->currentText().toStdString();
    return c;
}

void MainWindow::_apply_colours()
{
    capture->configure(capture_choice());
}

void MainWindow::_apply_capture()
{
    capture->configure(capture_choice());
    _await_t = _clock();
    // Black at once, and no screenshot of the old source, until a new frame arrives.
    _last_raw = CardFrame();
    view->clear_frame();
    // The first call, from the constructor, finds the view already veiled.
    if (_started)
        view->fade_out();
}

void MainWindow::_apply_audio()
{
    // Until the devices are listed the lists hold only what was saved; the listing applies them.
    if (!_audio_listed) {
        _check_audio();
        return;
    }
    // Answered on the worker's thread; the sound lines say it opens meanwhile. Volume, delay and
    // mute are the pipe's and stay as they are, whatever the answer.
    const std::optional<int> out = index_of(cb_out->currentData());
    _audio_asked = std::pair {index_of(cb_in->currentData()), output_to_open(out)};
    _audio_stand_in = out != _audio_asked->second;
    _audio_worker->start(_audio_asked->first, _audio_asked->second, _audio_stand_in);
    _check_audio();
}

void MainWindow::_check_audio()
{
    // The first listing, or a reading that found other devices (one came or went, a sound
    // server started).
    const int version = _audio_worker->devices_version();
    if (version > _audio_seen) {
        if (const std::optional<AudioDeviceLists> lists = _audio_worker->devices()) {
            _audio_seen = version;
            _fill_audio_lists(*lists); // may start the stream, and come back here
        }
    }
    // The answer to a start, or a stream that died under us (its server or device gone) or
    // stalled for a while.
    const AudioWorker::Report report = _audio_worker->report();
    if (_audio_shown && report == _audio_report)
        return;
    _audio_report = report;
    _audio_shown = true;
    _show_audio_lines();
}

void MainWindow::_show_audio_lines()
{
    const AudioWorker::Report &r = _audio_report;
    using Phase = AudioWorker::Phase;
    AudioLines lines;
    if (r.phase == Phase::Listing || r.phase == Phase::Opening)
        lines = audio_opening_lines();
    else if (r.phase == Phase::Failed || (r.phase == Phase::Playing && !r.error.empty()))
        lines = audio_failed_lines(QString::fromStdString(r.error));
    else if (r.phase == Phase::Playing)
        lines = audio_started_lines(r.exclusive, QString::fromStdString(r.notice));
    audio_mode->setText(lines.mode);
    // An empty line would still take its place in the column.
    audio_mode->setVisible(!lines.mode.isEmpty());
    audio_msg->setText(lines.warning);
    audio_msg->setVisible(!lines.warning.isEmpty());
}

void MainWindow::_hold_saved_audio_choices()
{
    // The saved devices stand in the lists until the listing comes, so that they are restored,
    // and saved again unchanged if the window closes before; -1 names no device.
    for (const auto &[key, devices] : {std::pair {QStringLiteral("audio_in"), &_audio_inputs},
                                       std::pair {QStringLiteral("audio_out"), &_audio_outputs}})
        if (const std::optional<QString> name = read_text(*settings, key);
            name && !name->isEmpty() && *name != QStringLiteral("Par défaut"))
            devices->push_back({-1, name->toStdString()});
}

void MainWindow::_fill_audio_lists(const AudioDeviceLists &lists)
{
    const bool first = !_audio_filled;
    _audio_filled = true;
    _audio_listed = true;
    _audio_inputs = lists.inputs;
    _audio_outputs = lists.outputs;
    for (const auto &[combo, devices, key] :
         {std::tuple {cb_in, &_audio_inputs, QStringLiteral("audio_in")},
          std::tuple {cb_out, &_audio_outputs, QStringLiteral("audio_out")}}) {
        // The entry chosen meanwhile (restored or picked) stays chosen by its name, shown absent
        // while the library does not have it, so that the stream opens on it once it is back.
        const CardChoices now = cards_of(*combo);
        CardEntry chosen = now.current >= 0 ? now.entries[size_t(now.current)] : CardEntry {};
        if (first && !chosen.index)
            if (const std::optional<QString> name = read_text(*settings, key);
                name && !name->isEmpty() && *name != DEFAULT_SOUND_LABEL)
                chosen = {-1, name->toStdString(), true};
        const CardChoices next = sound_after_reading(*devices, chosen);
        // A reading that changes nothing touches nothing.
        if (next == now)
            continue;
        // Rows of an open list would no longer be the items they show.
        if (GlassPopup *popup = combo->popup_widget())
            popup->close();
        // Silently: the choice is the same device whatever its index or its presence, so
        // nothing is saved; whether the stream opens again is decided below.
        const QSignalBlocker quiet(combo);
        show_sound_choices(*combo, next);
        combo->update();
    }
    // The first-run source page was built before the library may have read the devices.
    _offer_sound_to_onboarding();
    // A stream that plays on the devices chosen is left alone; one that failed, was asked on
    // indices that now stand for other devices, or plays in place of a missing output (whose
    // reading stopped it), is asked again.
    const std::pair asked {index_of(cb_in->currentData()),
                           output_to_open(index_of(cb_out->currentData()))};
    if (first || asked != _audio_asked || _audio_stand_in
        || _audio_worker->report().phase == AudioWorker::Phase::Failed)
        _apply_audio();
}

void MainWindow::_set_volume(int v)
{
    audio->volume.store(v / 100.0);
}

void MainWindow::_set_delay(int v)
{
    audio->delay_ms.store(v);
}

void MainWindow::_set_bright(int v)
{
    bright = v;
    _push_adjust();
}

void MainWindow::_set_contrast(int v)
{
    contrast = v / 100.0;
    _push_adjust();
}

void MainWindow::_set_sat(int v)
{
    sat = v / 100.0;
    _push_adjust();
}

void MainWindow::_push_adjust()
{
    // Only what the view shows is adjusted; _last_raw stays as captured, for screenshots.
    view->set_adjust(bright, contrast, sat);
    _redraw();
}

void MainWindow::_on_mute(bool on)
{
    audio->muted.store(on);
    _toast(on ? QStringLiteral("Son coupé") : QStringLiteral("Son rétabli"));
}

void MainWindow::_on_status(const QString &text)
{
    const StatusEffect effect = status_effect(text);
    // Whatever the capture answered, a picture, an error or no card, the intro may end.
    if (effect.releases_splash)
        splash->signal_ready();
    if (effect.no_signal) {
        _last_raw = CardFrame();
        view->clear_frame();
    }
    // Any other text, opening and errors included, takes the no-signal screen away.
    nosignal->set_active(effect.no_signal);
    // The card went or came back: the list shows it so without waiting for the system to tell
    // (Windows tells only a window that asks).
    if (effect.no_signal || text.startsWith(QStringLiteral("Signal OK")))
        _video_watch->refresh();
    _status_text = text;
    // What a card granted belongs to its "Signal OK"; it follows just after it.
    _granted_text.clear();
    _update_status();
}

void MainWindow::_on_granted(const QString &text)
{
    if (!_status_text.startsWith(QStringLiteral("Signal OK")))
        return;
    _granted_text = text;
    _update_status();
}

QString MainWindow::_status_color() const
{
    return status_color(_status_text, !_flash_msg.isEmpty());
}

void MainWindow::_update_status()
{
    dot->setStyleSheet(status_dot_style(_status_color()));
    // A card that gave something else than was asked says so under its status.
    const QString status
        = _granted_text.isEmpty() ? _status_text : _status_text + u'\n' + _granted_text;
    status_label->show_text(_flash_msg.isEmpty() ? status : _flash_msg, !_flash_msg.isEmpty());
    stat_capture->setText(rate_text(_capture_fps));
    stat_display->setText(rate_text(_display_fps));
    stat_latency->setText(latency_text(mean_latency_ms()));
}

void MainWindow::_flash(const QString &message)
{
    _flash_msg = message;
    _update_status();
    // Each flash has its own timer: an earlier one clears a later message early, by design.
    QTimer::singleShot(FLASH_MS, this, &MainWindow::_clear_flash);
}

void MainWindow::_clear_flash()
{
    _flash_msg.clear();
    _update_status();
}

void MainWindow::_toast(const QString &message)
{
    if (TOASTS)
        toast->show_message(message);
}
