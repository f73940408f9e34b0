// Frame pump figures with the demonstration pattern at 1920 × 1080 / 60 fps in a 1280 × 720
// window: the mean latency from a frame's arrival to the end of its repaint, the display and
// capture rates, and what scaling and adjusting one frame costs, each as a share of the 16.7 ms
// frame period measured in the same run.
//   bench_pump [seconds]      (default 5; use QT_QPA_PLATFORM or DISPLAY to pick the screen)
#include "capture/test_pattern.h"
#include "ui/video_view.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5;

    MainWindow w;
    w.resize(1280, 720);
    w.show();

    std::vector<double> means, shown, captured;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        means.push_back(w.mean_latency_ms());
        shown.push_back(w.display_fps());
        captured.push_back(w.capture_fps());
    });
    sample.start(1000);
    QTimer::singleShot(seconds * 1000 + 100, &app, &QApplication::quit);
    app.exec();
    w.close();

    // The first second holds the start-up and the fade-in; leave it out.
    auto avg = [](const std::vector<double> &v) {
        double s = 0;
        for (size_t i = 1; i < v.size(); ++i)
            s += v[i];
        return v.size() > 1 ? s / double(v.size() - 1) : 0.0;
    };
    const double lat = avg(means);
    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("pump latency        %.2f ms mean  (%.2f of a 60 fps frame period)\n", lat,
                lat / PERIOD_MS);
    std::printf("display rate        %.1f fps\n", avg(shown));
    std::printf("capture rate        %.1f fps\n", avg(captured));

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
    return 0;
}
