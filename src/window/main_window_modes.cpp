// The format, resolution and rate lists following what the chosen card offers.
#include "main_window.h"

#include "capture/v4l2_modes.h"
#include "card_choices.h"
#include "mode_choices.h"
#include "ui/glass_combo.h"
#include "ui/glass_segment.h"

#include <QSignalBlocker>

#include <mutex>
#include <thread>

namespace {

void show_items(GlassCombo &list, const QList<ChoiceItem> &items, int current)
{
    const QSignalBlocker quiet(&list);
    list.clear();
    for (const ChoiceItem &i : items)
        list.addItem(i.label, i.data);
    list.setCurrentIndex(current);
}

VideoMode shown_mode(const GlassSegment &codec, const GlassCombo &res, const GlassCombo &fps)
{
    const QSize size = res.currentData().toSize();
    return {codec.currentData().toString().toStdString(), size.width(), size.height(),
            double(fps.currentData().toInt())};
}

} // namespace

void MainWindow::_read_card_modes()
{
    const std::optional<int> index = capture_choice().device_index;
    const std::string name = saved_text(*cb_device).toStdString();
    const bool absent = cb_device->currentData(CARD_ABSENT_ROLE).toBool();
    if (!index || absent || *index < 0) {
        // The pattern, or a card that is not there: the fixed lists until it is.
        _modes_asked.reset();
        if (_modes_of) {
            _modes_of.reset();
            _card_modes = {};
            _show_modes(shown_mode(*cb_codec, *cb_res, *cb_fps));
        }
        return;
    }
    const std::pair<int, std::string> card {*index, name};
    if (_modes_of == card || _modes_asked == card)
        return;
    _modes_asked = card;
    if (!_modes_guard) {
        _modes_guard = std::make_shared<ModesGuard>();
        _modes_guard->window = this;
    }
    std::thread([guard = _modes_guard, reader = _card_modes_reader, card] {
        CardModes modes = reader(card.first);
        const std::lock_guard hold(guard->m);
        if (!guard->window)
            return;
        // Handed over under the guard's lock and announced by name, so that the queued call
        // carries nothing made on this thread.
        guard->results.push_back({card.first, card.second, std::move(modes)});
        QMetaObject::invokeMethod(guard->window, "_take_card_modes", Qt::QueuedConnection);
    }).detach();
}

void MainWindow::_take_card_modes()
{
    std::vector<ModesGuard::Result> results;
    {
        const std::lock_guard hold(_modes_guard->m);
        results.swap(_modes_guard->results);
    }
    for (const ModesGuard::Result &r : results)
        _on_card_modes(r.index, r.name, r.modes);
}

void MainWindow::_on_card_modes(int index, const std::string &name, const CardModes &modes)
{
    const std::pair<int, std::string> card {index, name};
    if (_modes_asked == card)
        _modes_asked.reset();
    // An answer for a card that is no longer the choice changes nothing.
    const std::optional<int> now = capture_choice().device_index;
    if (!now || *now != index || saved_text(*cb_device).toStdString() != name)
        return;
    _modes_of = card;
    if (modes == _card_modes)
        return;
    _card_modes = modes;
    // The lists now show what the card offers, the current choice kept where it has it. The
    // worker has already asked the card for its nearest mode and said what it granted; nothing
    // is reopened for the lists.
    _show_modes(shown_mode(*cb_codec, *cb_res, *cb_fps));
}

void MainWindow::_show_modes(const VideoMode &wanted)
{
    const ModeLists lists = mode_lists(_card_modes, wanted);
    {
        const QSignalBlocker quiet(cb_codec);
        cb_codec->set_items(lists.formats, lists.format);
    }
    show_items(*cb_res, lists.sizes, lists.size);
    show_items(*cb_fps, lists.rates, lists.rate);
}

void MainWindow::_on_format_chosen()
{
    // A card's format has sizes and rates of its own: the nearest to those shown. The fixed
    // lists stay as they are, a saved size they lack included.
    if (!_card_modes.formats.empty())
        _show_modes(shown_mode(*cb_codec, *cb_res, *cb_fps));
    _apply_capture();
}

void MainWindow::_on_size_chosen()
{
    if (!_card_modes.formats.empty())
        _show_modes(shown_mode(*cb_codec, *cb_res, *cb_fps));
    _apply_capture();
}

void MainWindow::_on_device_chosen()
{
    _apply_capture();
    _read_card_modes();
}
