#include "capture_thread.h"

#include "card_modes.h"
#include "device_module.h"
#include "thread_priority.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

std::atomic<int> CaptureThread::_abandoned {0};

namespace {

void sleep_s(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

} // namespace

CaptureThread::CaptureThread(QObject *parent, SourceFactory factory, Clock clock,
                             VideoLister lister)
    : QThread(parent)
    , _factory(std::move(factory))
    , _clock(std::move(clock))
    , _lister(std::move(lister))
{
    if (!_factory) {
        _factory = default_source_factory();
        if (!_lister)
            _lister = enumerate_video_inputs;
    }
}

CaptureThread::~CaptureThread()
{
    // Destroying a running QThread aborts the process; waiting for the driver is the lesser evil.
    _running = false;
    if (isRunning())
        wait();
    _join_order();
}

void CaptureThread::configure(std::optional<int> device_index, int width, int height, int fps,
                              const std::string &codec, const std::string &backend,
                              const std::string &device_name, const std::string &colour_matrix,
                              const std::string &colour_range)
{
    configure(CaptureConfig {device_index, width, height, fps, codec, backend, device_name,
                             colour_matrix, colour_range});
}

void CaptureThread::configure(const CaptureConfig &c)
{
    std::lock_guard g(_lock);
    _config = c;
    _frame = CardFrame();
    _frame_t = 0.0;
}

CaptureThread::Mailbox CaptureThread::latest() const
{
    std::lock_guard g(_lock);
    return {_frame_id, _frame, _frame_t};
}

void CaptureThread::start_capture()
{
    _running = true;
    start();
}

void CaptureThread::stop()
{
    _running = false;
    if (!isRunning())
        return;
    if (!wait(QDeadlineTimer(3000))) {
        setParent(nullptr);
        ++_abandoned;
        return;
    }
    _join_order();
}

void CaptureThread::_join_order() const
{
    // QThread::wait() ends on Qt's own futex, which ThreadSanitizer cannot see. The loop passes
    // through the mailbox lock after its last write to the source; passing through it again here
    // orders those writes before the next run (started from this thread) or the destructor, in a
    // way the tool can check. It costs one uncontended lock per stop.
    std::lock_guard g(_lock);
}

int CaptureThread::abandoned_count()
{
    return _abandoned.load();
}

void CaptureThread::_emit_status(const std::string &text)
{
    emit status(QString::fromStdString(text));
}

void CaptureThread::_open(const CaptureConfig &c, bool loud)
{
    if (loud)
        _emit_status("Ouverture de la carte…");
    _close();
    _announce = true;

    CaptureConfig target = c;
    if (c.device_index && !c.device_name.empty() && _lister) {
        // Numbers follow the order in which cards were plugged in; the name is what the user
        // chose. When the system cannot list its cards, the number is all there is.
        if (const std::optional<DeviceList> devices = _lister()) {
            target.device_index = find_device(*devices, c.device_name, *c.device_index);
            if (!target.device_index) {
                _announce = false;
                if (loud)
                    _emit_status("Aucun signal vidéo : carte introuvable");
                return;
            }
        }
    }

    std::unique_ptr<FrameSource> src;
    try {
        src = _factory(target);
    } catch (const std::exception &e) {
        // The backend threw while creating or configuring: report it, and try again later as
        // for a card that is not there.
        _announce = false;
        if (loud)
            _emit_status(std::string("Erreur : ") + e.what());
        return;
    } catch (...) {
        // A driver may throw anything; the worker must outlive it all the same.
        _announce = false;
        if (loud)
            _emit_status("Erreur : erreur inconnue");
        return;
    }

    if (c.device_index) {
        if (src && src->is_opened()) {
            const double rate = src->driver_fps();
            std::string suffix;
            if (rate > 0)
                suffix = " · pilote " + std::to_string(std::lround(std::nearbyint(rate))) + " fps";
            _label = "Signal OK" + suffix;
            _source = std::move(src);
            return;
        }
        if (src)
            src->release();
        _announce = false;
        if (loud)
            _emit_status("Aucun signal vidéo : carte introuvable");
        return;
    }
    _label = "Mode démo";
    _source = std::move(src);
}

void CaptureThread::_close()
{
    if (_source)
        _source->release();
    _source.reset();
}

void CaptureThread::run()
{
    _raise_thread_priority();

    std::optional<CaptureConfig> applied;
    double last_good = _clock();
    bool lost = false;
    // While the applied card gives nothing (it did not open, or went quiet past LOSS_S), it is
    // opened again at this time: a card that dropped off the bus leaves a descriptor that never
    // delivers again, and may come back under another number.
    double retry_at = 0.0;
    int count = 0;
    double count_t0 = _clock();

    // Opens the applied card again, quietly, if it is time; true when that was done.
    const auto retry = [&] {
        const double now = _clock();
        if (!applied->device_index || now < retry_at)
            return false;
        _open(*applied, false);
        // A second after this try began, not after it ended: the tries keep their pace however
        // long the system takes to list and open its cards.
        retry_at = now + RETRY_S;
        // A card found again after it failed to open is lost like any other once it stays
        // quiet; a lost one was told so already.
        if (_source && !lost)
            last_good = _clock();
        return true;
    };

    // After a read that gave nothing: the loss once it lasts, or at once when the device is
    // gone or says its input has no signal, then the tries (not for an input without signal,
    // which the source watches itself). `tell`: say it (a read error has said so already). True
    // when the card was opened again.
    const auto gave_nothing = [&](bool tell) {
        const bool gone = _source && _source->gone();
        const bool no_signal = _source && _source->no_signal();
        if (!lost && (gone || no_signal || _clock() - last_good > LOSS_S)) {
            lost = true;
            if (tell)
                _emit_status("Aucun signal vidéo : signal perdu");
            _announce = true;
            retry_at = _clock();
        }
        return lost && !no_signal && retry();
    };

    while (_running) {
        std::optional<CaptureConfig> wanted;
        {
            std::lock_guard g(_lock);
            wanted = _config;
        }
        if (!wanted) {
            sleep_s(0.01);
            continue;
        }
        if (applied && wanted != applied && !reopens(*applied, *wanted)) {
            // The colours alone: the card goes on, its next pictures decoded the new way.
            applied = wanted;
            if (_source)
                _source->set_colours(applied->colour_matrix, applied->colour_range);
        }
        if (wanted != applied) {
            applied = wanted;
            _open(*applied, true);
            last_good = _clock();
            lost = false;
            retry_at = last_good + RETRY_S;
        }
        if (!_source) {
            if (!(retry() && _source))
                sleep_s(0.05);
            continue;
        }

        CardFrame frame;
        bool ok = false;
        try {
            ok = _source->read(frame);
        } catch (const std::exception &e) {
            _emit_status(std::string("Erreur : ") + e.what());
            if (!gave_nothing(false))
                sleep_s(0.2);
            continue;
        } catch (...) {
            _emit_status("Erreur : erreur inconnue");
            if (!gave_nothing(false))
                sleep_s(0.2);
            continue;
        }

        {
            std::lock_guard g(_lock);
            if (_config != applied)
                continue; // reconfigured during the read: this frame belongs to the old source
        }

        if (!ok || frame.empty()) {
            if (!gave_nothing(true))
                sleep_s(0.01);
            continue;
        }

        const double now = _clock();
        last_good = now;
        lost = false;
        // A new size comes with a new input signal: the line tells the size shown.
        if (_announce || frame.size() != _announced) {
            _announce = false;
            _announced = frame.size();
            _emit_status(_label + " · " + std::to_string(frame.width) + "×"
                         + std::to_string(frame.height));
            if (applied->device_index) {
                const std::optional<VideoMode> got = _source->granted();
                emit granted(got ? QString::fromStdString(granted_text(asked_mode(*applied), *got))
                                 : QString());
            }
        }
        if (!frame.time)
            frame.time = _source->frame_time();
        const double frame_t = frame.time.value_or(now);
        {
            std::lock_guard g(_lock);
            // A configure() since the test above has emptied the mailbox for the new source;
            // this frame must not refill it.
            if (_config != applied)
                continue;
            _frame = frame;
            ++_frame_id;
            _frame_t = frame_t;
        }

        emit published();

        ++count;
        if (now - count_t0 >= 1.0) {
            emit stats(static_cast<float>(count / (now - count_t0)));
            count = 0;
            count_t0 = now;
        }
    }
    _close();
    _join_order();
}
