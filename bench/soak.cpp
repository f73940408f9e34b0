// Soak run of the real window: the demonstration pattern at 60 fps on the screen Qt is given
// (scripts/soak starts a private virtual one), the settings panel slid in or out every 20 s, for
// a number of seconds (300 unless told). Every 10 s it prints the resident memory and the
// displayed and captured rates and the machine's load; at the end, the growth of the resident
// memory after the warm-up (the first minute) and whether closing the window stopped everything
// promptly.
//   bench_soak [seconds]
// Exits 0 only if the growth after the warm-up stays below 2 MB, the displayed rate kept up with
// the captured one and the window closed cleanly.
#include "audio/audio_pipe.h"
#include "capture/capture_thread.h"
#include "tools/demo_start.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int SAMPLE_S = 10;
constexpr int PANEL_S = 20;
constexpr int WARM_UP_S = 60;
constexpr int FLOOR_WINDOW_S = 60;
constexpr double MAX_GROWTH_MB = 2.0;
// Below this share of the captured rate the pump has fallen behind, not merely jittered.
constexpr double MIN_DISPLAY_SHARE = 0.9;
// What closing may take with a source that returns promptly; a stuck driver is given 3 s.
constexpr double MAX_CLOSE_MS = 3500.0;

double resident_mb()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1.0;
    long size = 0;
    long resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (got != 2)
        return -1.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The machine's one-minute load: a pump that falls behind on a busy machine is not the
// program's fault, and this tells the two apart in the log.
double load_average()
{
    std::FILE *f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return -1.0;
    double load = -1.0;
    if (std::fscanf(f, "%lf", &load) != 1)
        load = -1.0;
    std::fclose(f);
    return load;
}

struct Sample
{
    int t_s;
    double rss_mb;
    double display_fps;
    double capture_fps;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int duration_s = argc > 1 ? std::atoi(argv[1]) : 300;
    if (duration_s < 2 * SAMPLE_S) {
        std::fprintf(stderr, "usage: bench_soak [seconds, at least %d]\n", 2 * SAMPLE_S);
        return 2;
    }
    // A short run still leaves half of itself after the warm-up to measure.
    const int warm_up_s = std::min(WARM_UP_S, duration_s / 2 / SAMPLE_S * SAMPLE_S);

    QTemporaryDir home;
    MainWindow w(demo_later_start(home));
    w.show();

    std::printf("platform %s, %d s, warm-up %d s, panel toggled every %d s\n",
                qPrintable(QGuiApplication::platformName()), duration_s, warm_up_s, PANEL_S);
    std::printf("%6s %10s %10s %10s %7s %6s\n", "t (s)", "RSS (MB)", "shown/s", "captured/s",
                "panel", "load");
    std::fflush(stdout);

    std::vector<Sample> samples; // every 10 s, as printed
    std::vector<double> rss_mb; // every second; [i] was read at i + 1 s
    int elapsed_s = 0;
    bool panel_wanted = false;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++elapsed_s;
        if (elapsed_s % PANEL_S == 0) {
            w.toggle_panel();
            panel_wanted = !panel_wanted;
        }
        rss_mb.push_back(resident_mb());
        if (elapsed_s % SAMPLE_S == 0) {
            const Sample s {elapsed_s, rss_mb.back(), w.display_fps(), w.capture_fps()};
            samples.push_back(s);
            std::printf("%6d %10.2f %10.1f %10.1f %7s %6.2f\n", s.t_s, s.rss_mb, s.display_fps,
                        s.capture_fps, panel_wanted ? "in" : "out", load_average());
            std::fflush(stdout);
        }
        if (elapsed_s >= duration_s)
            app.quit();
    });
    clock.start(1000);
    app.exec();

    QElapsedTimer closing;
    closing.start();
    w.close();
    const double close_ms = closing.nsecsElapsed() / 1e6;
    const bool closed = close_ms <= MAX_CLOSE_MS && w.capture->isFinished()
        && CaptureThread::abandoned_count() == 0 && !w.audio->running();

    // A 1080p frame is 5.9 MB: one more held for a moment by the worker or the pump shows in a
    // single reading. A leak raises the floor, so the floors of the first and last stretches
    // after the warm-up are compared.
    const int window_s = std::max(1, std::min(FLOOR_WINDOW_S, (duration_s - warm_up_s) / 2));
    const auto floor_of = [&](int from_s, int to_s) {
        double m = -1.0;
        for (int t = from_s + 1; t <= to_s && t <= int(rss_mb.size()); ++t)
            if (m < 0 || rss_mb[t - 1] < m)
                m = rss_mb[t - 1];
        return m;
    };
    const double base_mb = floor_of(warm_up_s, warm_up_s + window_s);
    const double end_mb = floor_of(duration_s - window_s, duration_s);
    const double peak_mb = rss_mb.empty() ? -1.0 : *std::max_element(rss_mb.begin(), rss_mb.end());
    const double growth_mb = end_mb - base_mb;

    double shown_sum = 0.0;
    double captured_sum = 0.0;
    double worst_share = 1.0;
    int measured = 0;
    for (const Sample &s : samples) {
        if (s.t_s <= warm_up_s)
            continue;
        shown_sum += s.display_fps;
        captured_sum += s.capture_fps;
        if (s.capture_fps > 0)
            worst_share = std::min(worst_share, s.display_fps / s.capture_fps);
        ++measured;
    }
    const double shown = measured ? shown_sum / measured : 0.0;
    const double captured = measured ? captured_sum / measured : 0.0;
    const bool memory_ok = base_mb > 0 && end_mb > 0 && growth_mb < MAX_GROWTH_MB;
    const bool rate_ok = captured > 0 && shown >= MIN_DISPLAY_SHARE * captured;

    std::printf("resident floor          %.2f MB in %d-%d s, %.2f MB in %d-%d s, peak %.2f MB\n",
                base_mb, warm_up_s, warm_up_s + window_s, end_mb, duration_s - window_s, duration_s,
                peak_mb);
    std::printf("growth after warm-up    %+.2f MB (limit %.1f MB)          %s\n", growth_mb,
                MAX_GROWTH_MB, memory_ok ? "ok" : "FAILED");
    std::printf("rate after warm-up      %.1f shown/s for %.1f captured/s (worst sample %.0f %%) "
                "%s\n",
                shown, captured, 100.0 * worst_share, rate_ok ? "ok" : "FAILED");
    std::printf("close                   %.0f ms, capture %s, sound %s                  %s\n",
                close_ms, w.capture->isFinished() ? "stopped" : "STILL RUNNING",
                w.audio->running() ? "STILL RUNNING" : "stopped", closed ? "ok" : "FAILED");
    return memory_ok && rate_ok && closed ? 0 : 1;
}
