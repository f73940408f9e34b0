// What cards that come and go cost the window: the demonstration pattern at 1920 × 1080 / 60 fps
// drawn as a "card" whose node lives in a folder standing in for /dev, first left alone and then
// flapping (off the bus for a second every three, under alternating numbers). For each phase:
// the pump latency, the GUI thread's CPU time per displayed frame, the readings of the card list
// and the worker's openings; and whether the settings file was written. Then what one reading
// costs the GUI thread (the list rebuilt, or compared and left), against the 16.7 ms period.
//   bench_devices [seconds per phase]   (default 6; use QT_QPA_PLATFORM or DISPLAY for the screen)
#include "bench/bench_figures.h"
#include "capture/test_pattern.h"
#include "capture/video_device_watcher.h"
#include "tests/support/fake_nodes.h"
#include "tools/demo_start.h"
#include "ui/glass_combo.h"
#include "window/card_choices.h"
#include "window/main_window.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr double PERIOD_MS = 1000.0 / 60.0;

QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
        ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
        : QByteArray();
}

// The pattern as a card: reads fail for good once its node was unplugged after it opened, as a
// USB device's descriptor does.
std::atomic<int> unplugs {0};
std::atomic<int> openings {0};

class PatternCard : public FrameSource
{
public:
    PatternCard(const CaptureConfig &c) : _p(c.width, c.height, c.fps), _plug(unplugs.load()) { }
    bool read(CardFrame &out) override
    {
        if (unplugs.load() != _plug) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return false;
        }
        return _p.read(out);
    }

private:
    TestPattern _p;
    int _plug;
};

struct Phase
{
    std::vector<double> latency, shown;
    double cpu_start = 0.0, cpu_end = 0.0;
    int readings_start = 0, readings_end = 0;
    int openings_start = 0, openings_end = 0;
    double seconds = 0.0;

    double cpu_per_frame_ms() const
    {
        const double frames = mean(shown) * seconds;
        return frames > 0 ? (cpu_end - cpu_start) / frames : 0.0;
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
    std::printf("  list readings     %d, worker openings %d\n", p.readings_end - p.readings_start,
                p.openings_end - p.openings_start);
}

// Median GUI time of one reading handed to the list: the choice kept, the items compared and,
// when they changed, rebuilt.
double reading_us(GlassCombo &list, const DeviceList &a, const DeviceList &b, int n)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        const DeviceList &found = (i % 2) ? a : b;
        QElapsedTimer e;
        e.start();
        const CardChoices now = cards_of(list);
        const CardChoices next = cards_after_reading(found, now.entries[size_t(now.current)]);
        if (!(next == now))
            show_cards(list, next);
        t.push_back(e.nsecsElapsed() / 1e3);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 6;

    QTemporaryDir home;
    FakeNodes dev;
    dev.plug(0, "Webcam");
    dev.plug(2, "Carte");
    MainWindowDeps deps = demo_later_start(home);
    deps.video_devices = DeviceList {{0, "Webcam"}, {2, "Carte"}};
    deps.video_lister = dev.lister();
    deps.video_folder = dev.path();
    deps.sources = [](const CaptureConfig &c) -> std::unique_ptr<FrameSource> {
        ++openings;
        return std::make_unique<PatternCard>(c);
    };
    // The card chosen, as a user who plays through it left it.
    QSettings(deps.settings_file, QSettings::IniFormat)
        .setValue(QStringLiteral("device"), QStringLiteral("Carte"));
    MainWindow w(deps);
    w.resize(1280, 720);
    w.show();
    auto *watch = w.findChild<VideoDeviceWatcher *>();
    int readings = 0;
    QObject::connect(watch, &VideoDeviceWatcher::listed, [&readings] { ++readings; });

    // 2 s to start and settle, the still phase, then the flapping phase.
    Phase still, flapping;
    Phase *current = nullptr;
    int second = 0;
    int at = 2;
    QByteArray saved_before;
    bool written = false;
    QTimer sample;
    const auto begin = [&](Phase &p) {
        current = &p;
        p.cpu_start = thread_cpu_ms();
        p.readings_start = readings;
        p.openings_start = openings;
    };
    const auto end = [&](Phase &p) {
        p.cpu_end = thread_cpu_ms();
        p.readings_end = readings;
        p.openings_end = openings;
        p.seconds = seconds;
    };
    QObject::connect(&sample, &QTimer::timeout, [&] {
        ++second;
        if (current) {
            current->latency.push_back(w.mean_latency_ms());
            current->shown.push_back(w.display_fps());
        }
        if (second == 2) {
            begin(still);
        } else if (second == 2 + seconds) {
            end(still);
            saved_before = digest(deps.settings_file);
            begin(flapping);
        } else if (second > 2 + seconds && second < 2 + 2 * seconds) {
            const int phase = (second - 2 - seconds) % 3;
            if (phase == 0) {
                dev.unplug(at);
                ++unplugs;
            } else if (phase == 1) {
                at = at == 2 ? 3 : 2;
                dev.plug(at, "Carte");
            }
        } else if (second == 2 + 2 * seconds) {
            end(flapping);
            // Now: quitting closes the window, which saves.
            written = digest(deps.settings_file) != saved_before;
            app.quit();
        }
    });
    sample.start(1000);
    app.exec();

    w.close();

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    print_phase("card left alone", still);
    print_phase("card flapping (away 1 s in 3)", flapping);
    const double c = still.cpu_per_frame_ms();
    std::printf("flapping / still    GUI CPU per frame %.2f, pump latency %.2f\n",
                c > 0 ? flapping.cpu_per_frame_ms() / c : 0.0,
                mean(still.latency) > 0 ? mean(flapping.latency) / mean(still.latency) : 0.0);
    std::printf("settings file written while flapping: %s\n", written ? "yes" : "no");

    GlassCombo list;
    show_cards(list, cards_after_reading({{0, "Webcam"}, {2, "Carte"}}, {2, "Carte", false}));
    const DeviceList same {{0, "Webcam"}, {2, "Carte"}};
    const DeviceList moved {{0, "Webcam"}, {3, "Carte"}, {4, "Micro-cam"}};
    const double kept = reading_us(list, same, same, 400);
    const double rebuilt = reading_us(list, same, moved, 400);
    std::printf("one reading, unchanged   %.1f us  (%.5f of a period)\n", kept,
                kept / 1000.0 / PERIOD_MS);
    std::printf("one reading, rebuilt     %.1f us  (%.5f of a period)\n", rebuilt,
                rebuilt / 1000.0 / PERIOD_MS);
    return 0;
}
