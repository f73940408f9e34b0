// End-to-end figures of the real window: a source publishing frames at a steady 60 fps, paced to
// a clock, into the whole MainWindow on the screen the platform gives (a virtual X screen in
// scripts/bench). For 1920 × 1080 and 3840 × 2160 sources of BGR frames, and 1920 × 1080 sources
// that behave like a card sending YUYV or Motion-JPEG (card_buffer_source.h: buffers stamped as
// a driver does, decoded on the capture thread as the V4L2 source decodes them), into
// 1280 × 720 and 1920 × 1080 windows, with the panel closed, closed while a screenshot is taken
// five times a second (a fast hand on F12), and open: the pump's latency to the end of a frame's
// repaint (mean and 99th percentile over every frame shown), the displayed rate against the
// source's, the GUI thread's CPU time per displayed frame, the capture thread's cost of making
// each frame (the decode of a card's buffer, or the copy of a BGR picture: mean and 99th
// percentile) and the resident memory after warm-up. A card's latency runs from its buffer's
// timestamp, before the decode; a BGR frame's, which no driver stamps, from its publication.
// Latency and CPU are also given as multiples of one memcpy of the source frame, measured in the
// same run. Runs once with OpenCV's default threads and once on one thread. With the panel open
// it also prints how many paint events each widget class got a second.
//   bench_end_to_end [seconds per phase] [--threads=default|1|both|N] [--no-wake] [--busy=N]
//                    [--fullscreen=WxH ...] [--keys] [--source=bgr,yuyv,mjpg]
// --fullscreen=WxH shows a source of W × H full screen on the screen instead of the windows (once
// per option and format); --keys then sends F11, Tab and Esc through the X server with xdotool
// while frames come, and a close request, and prints how long each took to reach the window.
// --source= picks the formats of the sources (default all three).
// --no-wake leaves the pump to its 2 ms poll alone, for comparison; --busy=N keeps N threads
// spinning throughout, standing for other programs that load the machine.
#include "bench/bench_figures.h"
#include "bench/card_buffer_source.h"
#include "capture/capture_thread.h"
#include "capture/frame_source.h"
#include "capture/test_pattern.h"
#include "intro/splash_overlay.h"
#include "tools/demo_start.h"
#include "ui/glass_panel.h"
#include "video/video_view.h"
#include "window/main_window.h"
#include "window/screenshot_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int SOURCE_FPS = 60;
constexpr int PREPARED_FRAMES = 8; // distinct pictures the source cycles through
constexpr int SPLASH_TIMEOUT_MS = 10000;
constexpr int SAMPLE_MS = 100; // well under the 60 frames the window keeps
constexpr int SHOT_EVERY_MS = 200;
constexpr double CARD_GRAIN = 3.0; // levels, standard deviation

using steady = std::chrono::steady_clock;

int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
        .count();
}

double resident_mb()
{
    long pages_total = 0, pages_resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) != 2)
            pages_resident = 0;
        std::fclose(f);
    }
    return double(pages_resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One memcpy of a source frame, from pictures in turn so that none is still in the cache.
double memcpy_ms(const std::vector<Frame> &pictures)
{
    const size_t bytes = pictures.front().total() * pictures.front().elemSize();
    std::vector<unsigned char> dst(bytes, 1);
    std::vector<double> t;
    for (int i = 0; i < 40; ++i) {
        const Frame &f = pictures[size_t(i) % pictures.size()];
        const auto a = steady::now();
        std::memcpy(dst.data(), f.data, bytes);
        t.push_back(std::chrono::duration<double, std::milli>(steady::now() - a).count());
    }
    return median(t);
}

// What the sources make their frames of, shared between the bench and the sources it hands the
// window: BGR pictures, and for a card's formats the same pictures in its buffers.
struct Feed
{
    std::vector<Frame> pictures;
    std::shared_ptr<const CardBuffers> card; // none for BGR frames
    std::shared_ptr<SourceTally> tally = std::make_shared<SourceTally>();
};

// Returns a fresh copy of the next prepared picture at every deadline of a fixed 60 fps grid.
// Like a device, which blocks until its frame is there and then converts it, and like the
// demonstration pattern, which sleeps and then draws, it waits first and copies after. A copy
// made right after publishing would run on the CPU that the woken GUI thread is usually queued
// on and hold its frame back by the copy's length, which no real source does. The deadlines
// are a fixed grid, so the copy does not stretch the period either.
class PacedSource : public FrameSource
{
public:
    explicit PacedSource(std::shared_ptr<Feed> feed) : _feed(std::move(feed)) { }

    bool read(CardFrame &out) override
    {
        const auto period = std::chrono::duration_cast<steady::duration>(
            std::chrono::duration<double>(1.0 / SOURCE_FPS));
        const auto now = steady::now();
        if (_next == steady::time_point() || now > _next + period) {
            if (_next != steady::time_point())
                ++_feed->tally->missed;
            _next = now + period;
        }
        std::this_thread::sleep_until(_next);
        const auto a = steady::now();
        out = _feed->pictures[_k++ % _feed->pictures.size()].clone();
        _feed->tally->add_cost(
            std::chrono::duration<double, std::milli>(steady::now() - a).count());
        _next += period;
        ++_feed->tally->delivered;
        return true;
    }

private:
    std::shared_ptr<Feed> _feed;
    steady::time_point _next {};
    size_t _k = 0;
};

// Runs the event loop for `ms`, or until `done` holds.
void run_for(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done())) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Every latency the window recorded while it ran. The window keeps a sliding list of its last
// samples; those not seen at the previous look are what follows the longest tail of the previous
// list that starts the current one.
class LatencyLog
{
public:
    void look(const std::deque<double> &now)
    {
        size_t fresh = now.size();
        for (size_t k = std::min(_prev.size(), now.size()); k > 0; --k) {
            if (std::equal(_prev.end() - std::ptrdiff_t(k), _prev.end(), now.begin())) {
                fresh = now.size() - k;
                break;
            }
        }
        if (_recording)
            samples.insert(samples.end(), now.end() - std::ptrdiff_t(fresh), now.end());
        _prev = now;
    }
    void record(bool on) { _recording = on; }

    std::vector<double> samples;

private:
    std::deque<double> _prev;
    bool _recording = false;
};

struct Result
{
    std::string source, format, window, panel;
    double memcpy = 0.0;
    double mean = 0.0, p99 = 0.0, worst = 0.0;
    double shown_fps = 0.0, source_fps = 0.0;
    long dropped = 0;
    double cpu_per_frame = 0.0;
    double cost_mean = 0.0, cost_p99 = 0.0; // the capture thread's decode (or copy) of a frame
    double rss_mb = 0.0;
};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = size_t(std::ceil(q * double(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

Result measure(MainWindow &w, Feed &feed, LatencyLog &log, int seconds)
{
    log.samples.clear();
    const long delivered0 = feed.tally->delivered;
    feed.tally->take_costs();
    const double cpu0 = thread_cpu_ms();
    log.look(w.latency_samples_ms()); // what came before the phase is not counted
    QElapsedTimer t;
    t.start();
    log.record(true);
    run_for(seconds * 1000);
    log.look(w.latency_samples_ms());
    log.record(false);
    const double elapsed_s = t.nsecsElapsed() / 1e9;
    const double cpu = thread_cpu_ms() - cpu0;
    const long delivered = feed.tally->delivered - delivered0;
    const std::vector<double> costs = feed.tally->take_costs();

    Result r;
    const std::vector<double> &s = log.samples;
    double sum = 0;
    for (double x : s)
        sum += x;
    r.mean = s.empty() ? 0.0 : sum / double(s.size());
    r.p99 = percentile(s, 0.99);
    r.worst = percentile(s, 1.0);
    r.shown_fps = double(s.size()) / elapsed_s;
    r.source_fps = double(delivered) / elapsed_s;
    r.dropped = delivered - long(s.size());
    r.cpu_per_frame = s.empty() ? 0.0 : cpu / double(s.size());
    r.cost_mean = mean(costs);
    r.cost_p99 = percentile(costs, 0.99);
    r.rss_mb = resident_mb();
    return r;
}

std::string size_text(int w, int h)
{
    return std::to_string(w) + "x" + std::to_string(h);
}

// Keys and a close request on their way to the window: when Qt handed the window the first key
// event, and the close event, after each was sent.
class Arrivals : public QObject
{
public:
    explicit Arrivals(QObject *window) : _window(window) { }
    std::atomic<int64_t> key_ns {0}, close_ns {0};

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const auto t = e->type();
        if ((t == QEvent::ShortcutOverride || t == QEvent::KeyPress) && key_ns == 0)
            key_ns = now_ns();
        if (t == QEvent::Close && o == _window && close_ns == 0)
            close_ns = now_ns();
        return false;
    }

private:
    QObject *_window;
};

// The GUI thread's time by event and receiver while a phase runs: paint events per widget class
// (each widget's own painting, its children apart), and the other events by type and receiver
// class (the pump's timer and wake-ups, the window system's update requests, which hold the
// paints and the flush). Every event delivered through the application is counted once, at the
// outermost delivery, so that nested deliveries are not counted twice except paints.
class TimedApp : public QApplication
{
public:
    using QApplication::QApplication;
    struct Use
    {
        long events = 0;
        double ms = 0.0;
    };
    bool on = false;
    std::map<std::string, Use> paints, others;

    bool notify(QObject *o, QEvent *e) override
    {
        if (!on)
            return QApplication::notify(o, e);
        const bool paint = e->type() == QEvent::Paint && o->isWidgetType();
        const bool outer = _depth == 0;
        std::string key;
        if (paint)
            key = o->metaObject()->className();
        else if (outer)
            key = std::to_string(int(e->type())) + ":" + o->metaObject()->className();
        ++_depth;
        const int64_t t0 = now_ns();
        const bool r = QApplication::notify(o, e);
        const double ms = double(now_ns() - t0) / 1e6;
        --_depth;
        if (paint) {
            ++paints[key].events;
            paints[key].ms += ms;
        } else if (outer) {
            ++others[key].events;
            others[key].ms += ms;
        }
        return r;
    }

private:
    int _depth = 0;
};

struct Delays
{
    std::vector<double> esc, f11, tab;
    double close = -1.0;
};

// Sends `key` with xdotool (through the X server, as a keyboard does) from another thread and
// runs the event loop until the window received it: the delay from the start of xdotool (which
// itself takes a few milliseconds to start and send) to the key's arrival, or -1 after four
// seconds without it.
double key_delay(Arrivals &a, const char *key)
{
    a.key_ns = 0;
    std::atomic<bool> done {false};
    const int64_t start = now_ns();
    std::thread sender([&] {
        const std::string cmd = std::string("xdotool key ") + key + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "xdotool failed\n");
        done = true;
    });
    run_for(4000, [&] { return a.key_ns != 0 && done; });
    sender.join();
    if (a.key_ns == 0)
        return -1.0;
    return double(a.key_ns - start) / 1e6;
}

// Full screen over the whole screen, also where no window manager sizes the window.
void fill_screen(MainWindow &w)
{
    w.showFullScreen();
    w.setGeometry(w.screen()->geometry());
}

// The format of a source's frames: BGR handed on as they are (copied), or a card's format that
// the capture thread decodes.
using SourceFormat = std::optional<CardBufferFormat>;

std::string format_name(SourceFormat f)
{
    return f ? card_buffer_format_name(*f) : "BGR";
}

// A card's picture is never as smooth as the pattern: with a light grain its JPEGs have the size
// a card's have at 1080p (a few hundred KiB), and their decode the cost that goes with it.
std::vector<Frame> with_grain(const std::vector<Frame> &pictures, double sigma)
{
    cv::RNG rng(7);
    std::vector<Frame> out;
    for (const Frame &f : pictures) {
        cv::Mat noise(f.size(), CV_16SC3), wide;
        rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
        f.convertTo(wide, CV_16SC3);
        wide += noise;
        Frame g;
        wide.convertTo(g, CV_8UC3);
        out.push_back(g);
    }
    return out;
}

std::vector<Result> run_window(SourceFormat format, int src_w, int src_h, int win_w, int win_h,
                               int seconds, bool wake, bool fullscreen = false,
                               Delays *delays = nullptr)
{
    auto feed = std::make_shared<Feed>();
    const TestPattern pattern(src_w, src_h, SOURCE_FPS);
    for (int i = 0; i < PREPARED_FRAMES; ++i)
        feed->pictures.push_back(pattern.render(0.37 * i));
    const double copy_ms = memcpy_ms(feed->pictures);
    if (format) {
        feed->card = std::make_shared<const CardBuffers>(
            make_card_buffers(*format, with_grain(feed->pictures, CARD_GRAIN),
                              Colorimetry {YuvMatrix::Bt709, YuvRange::Limited}));
        size_t bytes = 0;
        for (const std::vector<uint8_t> &b : feed->card->buffers)
            bytes += b.size();
        std::printf("  %s %dx%d buffers, BT.709 limited%s, grain %.0f: %zu KiB each on average\n",
                    card_buffer_format_name(*format), src_w, src_h,
                    *format == CardBufferFormat::Mjpg ? ", 4:2:2 quality 90" : "", CARD_GRAIN,
                    bytes / feed->card->buffers.size() / 1024);
    }

    QTemporaryDir home;
    MainWindowDeps deps = demo_later_start(home);
    deps.sources = [feed](const CaptureConfig &) -> std::unique_ptr<FrameSource> {
        if (feed->card)
            return std::make_unique<CardBufferSource>(feed->card, SOURCE_FPS, feed->tally);
        return std::make_unique<PacedSource>(feed);
    };
    deps.audio_devices = AudioDeviceLists {};
    // Screenshots go to a folder of the run's own, not the user's pictures.
    QTemporaryDir shots_dir;
    deps.shot_store = [folder = shots_dir.path()](const QString &, const QString &name,
                                                  const QByteArray &bytes, ShotProblem *why,
                                                  QString *refused) {
        return write_new_file(folder, name, bytes, why, refused);
    };

    MainWindow w(deps);
    if (!wake)
        QObject::disconnect(w.capture, &CaptureThread::published, &w, nullptr);
    w.resize(win_w, win_h);
    if (fullscreen)
        fill_screen(w);
    else
        w.show();
    w.activateWindow();

    bool splash_done = false;
    QObject::connect(w.splash, &SplashOverlay::finished, [&] { splash_done = true; });
    run_for(SPLASH_TIMEOUT_MS, [&] { return splash_done && !w.splash->isVisible(); });

    LatencyLog log;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { log.look(w.latency_samples_ms()); });
    sampler.start(SAMPLE_MS);
    run_for(1000); // warm-up: the fade-in ends, buffers settle

    const std::string source = size_text(src_w, src_h);
    const std::string window = size_text(w.view->width(), w.view->height());
    std::vector<Result> out;
    auto *app = static_cast<TimedApp *>(qApp);
    app->paints.clear();
    app->others.clear();
    app->on = true;
    Result closed = measure(w, *feed, log, seconds);
    app->on = false;
    closed.panel = "closed";
    out.push_back(closed);
    const std::map<std::string, TimedApp::Use> closed_paints = app->paints;
    const std::map<std::string, TimedApp::Use> closed_others = app->others;

    QTimer shots;
    QObject::connect(&shots, &QTimer::timeout, &w, [&w] { w.screenshot(); });
    shots.start(SHOT_EVERY_MS);
    Result shooting = measure(w, *feed, log, seconds);
    shots.stop();
    shooting.panel = "F12";
    out.push_back(shooting);

    w.toggle_panel();
    run_for(3000,
            [&] { return w.glass->isVisible() && w.anim.state() != QAbstractAnimation::Running; });
    run_for(300);
    app->paints.clear();
    app->others.clear();
    app->on = true;
    Result open = measure(w, *feed, log, seconds);
    app->on = false;
    open.panel = w.glass->isVisible() ? "open" : "refused";
    out.push_back(open);
    // With the panel open only the picture beside it should follow the frames; the panel's
    // widgets repaint with a new backdrop, the meter and their own changes.
    const auto per_second = [seconds](const std::map<std::string, TimedApp::Use> &m, double least) {
        std::string line;
        for (const auto &[name, u] : m) {
            if (u.ms / seconds < least)
                continue;
            char b[128];
            std::snprintf(b, sizeof b, " %s %.0f/%.1fms", name.c_str(), double(u.events) / seconds,
                          u.ms / seconds);
            line += b;
        }
        return line;
    };
    std::printf("  panel closed %dx%d, paints a second (count/ms):%s\n", w.view->width(),
                w.view->height(), per_second(closed_paints, 0.0).c_str());
    std::printf("  GUI thread a second by event type:receiver, over 5 ms (count/ms):%s\n",
                per_second(closed_others, 5.0).c_str());
    std::printf("  panel open %dx%d, paints a second (count/ms):%s\n", w.view->width(),
                w.view->height(), per_second(app->paints, 0.0).c_str());
    std::printf("  GUI thread a second by event type:receiver, over 5 ms (count/ms):%s\n",
                per_second(app->others, 5.0).c_str());

    if (delays) {
        // Panel closed and full screen: F11 leaves and comes back, Tab opens and closes the
        // panel, Esc leaves full screen; each press while frames keep coming.
        Arrivals a(&w);
        qApp->installEventFilter(&a);
        if (w.glass->isVisible())
            w.toggle_panel();
        run_for(500);
        // The window keeps the screen's size throughout, so that every press meets frames of
        // that size.
        const QRect screen = w.screen()->geometry();
        for (int i = 0; i < 4; ++i) {
            delays->f11.push_back(key_delay(a, "F11"));
            w.setGeometry(screen);
            run_for(400);
        }
        for (int i = 0; i < 4; ++i) {
            delays->tab.push_back(key_delay(a, "Tab"));
            run_for(400);
        }
        for (int i = 0; i < 3; ++i) {
            fill_screen(w);
            run_for(400);
            delays->esc.push_back(key_delay(a, "Escape"));
            w.setGeometry(screen);
            run_for(400);
        }
        fill_screen(w);
        run_for(500);
        // A close request as the window system sends it: queued to the GUI thread from another.
        std::atomic<int64_t> sent {0};
        std::thread closer([&] {
            sent = now_ns();
            QMetaObject::invokeMethod(
                &w, [&w] { w.close(); }, Qt::QueuedConnection);
        });
        closer.join();
        run_for(5000, [&] { return a.close_ns != 0; });
        delays->close = a.close_ns != 0 ? (a.close_ns - sent) / 1e6 : -1.0;
        qApp->removeEventFilter(&a);
    }
    sampler.stop();
    w.close();
    for (Result &r : out) {
        r.source = source;
        r.format = format_name(format);
        r.window = window;
        r.memcpy = copy_ms;
    }
    if (feed->tally->missed > 0)
        std::printf("  (source %s %s missed %ld %s)\n", source.c_str(), format_name(format).c_str(),
                    feed->tally->missed.load(), format ? "buffers" : "deadlines");
    return out;
}

void print_table(const std::vector<Result> &rs)
{
    std::printf("%-10s %-4s %-10s %-6s | %7s %7s %7s | %8s %8s | %6s %6s %5s | %7s %6s | %7s "
                "%7s | %6s\n",
                "source", "fmt", "window", "panel", "memcpy", "lat", "p99", "lat/cpy", "p99/cpy",
                "shown", "source", "drop", "cpu/fr", "/cpy", "capture", "p99", "RSS");
    std::printf("%-10s %-4s %-10s %-6s | %7s %7s %7s | %8s %8s | %6s %6s %5s | %7s %6s | %7s "
                "%7s | %6s\n",
                "", "", "", "", "ms", "ms", "ms", "", "", "fps", "fps", "", "ms", "", "ms", "ms",
                "MB");
    for (const Result &r : rs) {
        std::printf("%-10s %-4s %-10s %-6s | %7.2f %7.2f %7.2f | %8.2f %8.2f | %6.1f %6.1f %5ld | "
                    "%7.2f %6.2f | %7.2f %7.2f | %6.0f\n",
                    r.source.c_str(), r.format.c_str(), r.window.c_str(), r.panel.c_str(), r.memcpy,
                    r.mean, r.p99, r.mean / r.memcpy, r.p99 / r.memcpy, r.shown_fps, r.source_fps,
                    r.dropped, r.cpu_per_frame, r.cpu_per_frame / r.memcpy, r.cost_mean, r.cost_p99,
                    r.rss_mb);
    }
}

void print_delays(const std::string &name, const Delays &d)
{
    const auto list = [](const std::vector<double> &v) {
        std::string out;
        char b[32];
        for (double x : v) {
            std::snprintf(b, sizeof b, x < 0 ? " lost" : " %.0f", x);
            out += b;
        }
        return out;
    };
    std::printf("%s, key delays from sending (ms): F11%s | Tab%s | Esc%s | close %.0f\n",
                name.c_str(), list(d.f11).c_str(), list(d.tab).c_str(), list(d.esc).c_str(),
                d.close);
}

} // namespace

int main(int argc, char *argv[])
{
    TimedApp app(argc, argv);
    int seconds = 4;
    std::string threads = "both";
    bool wake = true;
    int busy = 0;
    std::vector<std::pair<int, int>> full; // sources shown full screen, instead of the windows
    bool keys = false;
    std::vector<SourceFormat> formats; // empty: all
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int fw = 0, fh = 0;
        if (std::sscanf(a.c_str(), "--fullscreen=%dx%d", &fw, &fh) == 2)
            full.emplace_back(fw, fh);
        else if (a == "--keys")
            keys = true;
        else if (a.rfind("--source=", 0) == 0) {
            for (size_t at = 9; at <= a.size();) {
                const size_t end = std::min(a.find(',', at), a.size());
                const std::string name = a.substr(at, end - at);
                if (name == "bgr")
                    formats.push_back(std::nullopt);
                else if (name == "yuyv")
                    formats.push_back(CardBufferFormat::Yuyv);
                else if (name == "mjpg")
                    formats.push_back(CardBufferFormat::Mjpg);
                else
                    std::fprintf(stderr, "unknown source %s (bgr, yuyv, mjpg)\n", name.c_str());
                at = end + 1;
            }
        } else if (a.rfind("--threads=", 0) == 0)
            threads = a.substr(10);
        else if (a.rfind("--busy=", 0) == 0)
            busy = std::max(0, std::atoi(a.c_str() + 7));
        else if (a == "--no-wake")
            wake = false;
        else
            seconds = std::max(1, std::atoi(a.c_str()));
    }

    std::printf("platform %s, %d s per phase, source %d fps, pump wake-up %s, %d busy threads\n",
                qPrintable(QGuiApplication::platformName()), seconds, SOURCE_FPS,
                wake ? "on" : "off (2 ms poll only)", busy);
    // Other programs keeping the cores busy, as a game or an encoder beside the viewer would.
    std::atomic<bool> spin {true};
    std::vector<std::thread> hogs;
    for (int i = 0; i < busy; ++i)
        hogs.emplace_back([&spin] {
            volatile unsigned long n = 0;
            while (spin.load(std::memory_order_relaxed))
                n = n + 1;
        });
    const int default_threads = cv::getNumThreads();
    std::vector<int> modes;
    if (threads == "default" || threads == "both")
        modes.push_back(default_threads);
    if (threads == "1" || threads == "both")
        modes.push_back(1);
    if (modes.empty())
        modes.push_back(std::max(1, std::atoi(threads.c_str())));

    if (formats.empty())
        formats = {std::nullopt, CardBufferFormat::Yuyv, CardBufferFormat::Mjpg};
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}};
    const int windows[][2] = {{1280, 720}, {1920, 1080}};
    // A card's formats at the rate of the bench's source come at 1080p at most: USB and HDMI
    // cards give 4K as 30 fps or less.
    const int card_size[2] = {1920, 1080};
    for (int n : modes) {
        cv::setNumThreads(n);
        std::vector<Result> all;
        std::vector<std::pair<std::string, Delays>> delays;
        if (full.empty()) {
            for (const SourceFormat f : formats)
                for (const auto &s : sizes) {
                    if (f && (s[0] != card_size[0] || s[1] != card_size[1]))
                        continue;
                    for (const auto &win : windows)
                        for (const Result &r :
                             run_window(f, s[0], s[1], win[0], win[1], seconds, wake))
                            all.push_back(r);
                }
        } else {
            for (const auto &[fw, fh] : full)
                for (const SourceFormat f : formats) {
                    Delays d;
                    for (const Result &r :
                         run_window(f, fw, fh, 1280, 720, seconds, wake, true, keys ? &d : nullptr))
                        all.push_back(r);
                    if (keys)
                        delays.emplace_back(
                            size_text(fw, fh) + " " + format_name(f) + " full screen", d);
                }
        }
        std::printf("\nOpenCV threads: %d%s\n", n, n == default_threads ? " (default)" : "");
        print_table(all);
        for (const auto &[name, d] : delays)
            print_delays(name, d);
        std::fflush(stdout);
    }
    cv::setNumThreads(default_threads);
    spin = false;
    for (std::thread &t : hogs)
        t.join();
    return 0;
}
