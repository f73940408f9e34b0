// Frame pump figures with the demonstration pattern at 1920 × 1080 / 60 fps in a 1280 × 720
// window: the mean latency from a frame's arrival to the end of its repaint, the display and
// capture rates, and the GUI thread's CPU time per displayed frame, first with the settings
// panel closed and then fully open over the same source in the same window; then what scaling
// and adjusting one frame costs. Each figure is also given as a share of the 16.7 ms frame
// period, and the open panel's cost as a ratio to the closed one, measured in the same run.
// Last, the demonstration pattern: what drawing one frame costs against one memcpy of it, and
// the rate the pattern reaches when set to 60 fps.
//   bench_pump [seconds per phase]   (default 5; use QT_QPA_PLATFORM or DISPLAY to pick the screen)
#include "bench/bench_figures.h"
#include "capture/test_pattern.h"
#include "tools/demo_start.h"
#include "video/video_view.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr double PERIOD_MS = 1000.0 / 60.0;

double set_frame_cost_ms(VideoView &v, const Frame &f, int n)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        v.set_frame(f);
    return t.nsecsElapsed() / 1e6 / n;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double since_ms(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

// One memcpy of a frame, from frames in turn so that none is still in the cache.
double memcpy_ms(const std::vector<Frame> &frames)
{
    const size_t bytes = frames.front().total() * frames.front().elemSize();
    std::vector<unsigned char> dst(bytes, 1);
    std::vector<double> t;
    for (int i = 0; i < 40; ++i) {
        const Frame &f = frames[size_t(i) % frames.size()];
        const auto a = std::chrono::steady_clock::now();
        std::memcpy(dst.data(), f.data, bytes);
        t.push_back(since_ms(a));
    }
    return median(t);
}

// Median time of one drawing, over moments spread across the disc's swing.
double pattern_draw_ms(int w, int h, std::vector<Frame> &drawn)
{
    const TestPattern p(w, h, 60);
    std::vector<double> t;
    for (int i = 0; i < 60; ++i) {
        const auto a = std::chrono::steady_clock::now();
        Frame f = p.render(0.13 * i);
        t.push_back(since_ms(a));
        if (drawn.size() < 8)
            drawn.push_back(f);
    }
    return median(t);
}

// Frames per second that reads of the pattern deliver, sleep and drawing included.
double pattern_rate(int w, int h, int fps, double seconds)
{
    TestPattern p(w, h, fps);
    CardFrame f;
    int n = 0;
    const auto a = std::chrono::steady_clock::now();
    while (since_ms(a) < seconds * 1000.0) {
        p.read(f);
        ++n;
    }
    return n / (since_ms(a) / 1000.0);
}

// One phase's samples, taken once a second on the GUI thread.
struct Phase
{
    std::vector<double> latency, shown, captured;
    double cpu_start = 0.0, cpu_end = 0.0;
    double seconds = 0.0;

    double frames() const { return mean(shown) * seconds; }
    double cpu_per_frame_ms() const
    {
        return frames() > 0 ? (cpu_end - cpu_start) / frames() : 0.0;
    }
};

void print_phase(const char *name, const Phase &p)
{
    const double lat = mean(p.latency);
    const double cpu = p.cpu_per_frame_ms();
    std::printf("%s\n", name);
    std::printf("  pump latency      %.2f ms mean  (%.3f of a 60 fps frame period)\n", lat,
                lat / PERIOD_MS);
    std::printf("  GUI CPU per frame %.2f ms       (%.3f of a period)\n", cpu, cpu / PERIOD_MS);
    std::printf("  display rate      %.1f fps\n", mean(p.shown));
    std::printf("  capture rate      %.1f fps\n", mean(p.captured));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5;

    // The pattern as the source, and a settings file of the bench's own.
    QTemporaryDir home;
    MainWindow w(demo_later_start(home));
    w.resize(1280, 720);
    w.show();

    // 1 s to start and fade in, the closed phase, 1 s for the panel to slide in, the open phase.
    Phase closed, open;
    Phase *current = nullptr;
    int second = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        ++second;
        if (current) {
            current->latency.push_back(w.mean_latency_ms());
            current->shown.push_back(w.display_fps());
            current->captured.push_back(w.capture_fps());
        }
        if (second == 1) {
            current = &closed;
            closed.cpu_start = thread_cpu_ms();
        } else if (second == 1 + seconds) {
            closed.cpu_end = thread_cpu_ms();
            closed.seconds = seconds;
            current = nullptr;
            w.toggle_panel();
        } else if (second == 2 + seconds) {
            current = &open;
            open.cpu_start = thread_cpu_ms();
        } else if (second == 2 + 2 * seconds) {
            open.cpu_end = thread_cpu_ms();
            open.seconds = seconds;
            app.quit();
        }
    });
    sample.start(1000);
    app.exec();
    w.close();

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    print_phase("panel closed", closed);
    print_phase("panel open", open);
    const double c = closed.cpu_per_frame_ms();
    std::printf("open / closed       GUI CPU per frame %.2f, pump latency %.2f\n",
                c > 0 ? open.cpu_per_frame_ms() / c : 0.0,
                mean(closed.latency) > 0 ? mean(open.latency) / mean(closed.latency) : 0.0);

    VideoView v;
    v.resize(1280, 720);
    const Frame f = TestPattern(1920, 1080, 60).render(1.0);
    const int n = 120;
    const double plain = set_frame_cost_ms(v, f, n);
    v.set_adjust(20, 1.2, 1.0);
    const double lut = set_frame_cost_ms(v, f, n);
    v.set_adjust(20, 1.2, 1.4);
    const double both = set_frame_cost_ms(v, f, n);
    std::printf("set_frame, scale only          %.2f ms  (%.3f of a period)\n", plain,
                plain / PERIOD_MS);
    std::printf("set_frame, scale + lookup      %.2f ms  (%.3f of a period)\n", lut,
                lut / PERIOD_MS);
    std::printf("set_frame, scale + lookup + saturation  %.2f ms  (%.3f of a period)\n", both,
                both / PERIOD_MS);

    for (const auto &[pw, ph] : {std::pair {1920, 1080}, std::pair {3840, 2160}}) {
        std::vector<Frame> drawn;
        const double draw = pattern_draw_ms(pw, ph, drawn);
        const double copy = memcpy_ms(drawn);
        std::printf("pattern %dx%d: one drawing %.2f ms, memcpy of the frame %.2f ms, ratio %.2f\n",
                    pw, ph, draw, copy, draw / copy);
    }
    const double rate = pattern_rate(1920, 1080, 60, 3.0);
    std::printf("pattern 1920x1080 set to 60 fps: %.1f fps delivered\n", rate);
    return 0;
}
