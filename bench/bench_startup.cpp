// Start-up figures with the demonstration pattern on a later start (no onboarding), from the
// moment the process is started: the bench starts itself again as a child, several times, and
// the child measures, on the clock its parent read just before starting it, when its own first
// line runs (what the loader costs), when the window is built, when it is shown (its native window
// exposed), when the pattern's first frame has been painted, when the capture first answers (which
// releases the logo intro) and when the intro ends. Medians over the runs, then each run.
//   bench_startup [runs]   (default 5; use QT_QPA_PLATFORM or DISPLAY to pick the screen)
#include "intro/splash_overlay.h"
#include "tools/demo_start.h"
#include "video/video_view.h"
#include "window/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FIGURES = 6;
const char *const NAMES[FIGURES] = {"first line",          "window built",     "window shown",
                                    "first frame painted", "capture answered", "logo intro ended"};

long long monotonic_ns()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Notes when the native window is first exposed, and when the view has painted its first frame:
// that paint is delivered here first, so the watcher runs it itself and reads the clock after.
class Watch : public QObject
{
public:
    Watch(long long t0_ns, MainWindow &w) : _t0(t0_ns), _w(w) { }

    double ms() const { return (monotonic_ns() - _t0) / 1e6; }

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Expose && shown_ms < 0 && _w.windowHandle()
            && _w.windowHandle()->isExposed())
            shown_ms = ms();
        if (o == _w.view && e->type() == QEvent::Paint && painted_ms < 0
            && !_w.view->source_frame().empty()) {
            o->removeEventFilter(this);
            QCoreApplication::sendEvent(o, e);
            painted_ms = ms();
            return true;
        }
        return false;
    }

    double shown_ms = -1.0;
    double painted_ms = -1.0;

private:
    long long _t0;
    MainWindow &_w;
};

int child(int argc, char *argv[], long long t0_ns)
{
    const double first_line_ms = (monotonic_ns() - t0_ns) / 1e6;
    QApplication app(argc, argv);

    QTemporaryDir home;
    MainWindow w(demo_later_start(home));
    Watch watch(t0_ns, w);
    const double built_ms = watch.ms();
    w.view->installEventFilter(&watch);
    w.show();
    if (w.windowHandle())
        w.windowHandle()->installEventFilter(&watch);

    double answered_ms = -1.0;
    double splash_end_ms = -1.0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answered_ms < 0 && w.splash->ready())
            answered_ms = watch.ms();
    });
    poll.start(1);
    QObject::connect(w.splash, &SplashOverlay::finished, [&] {
        splash_end_ms = watch.ms();
        QTimer::singleShot(100, &app, &QApplication::quit);
    });
    QTimer::singleShot(15000, &app, &QApplication::quit);
    app.exec();
    w.close();

    std::printf("%s %.1f %.1f %.1f %.1f %.1f %.1f\n", qPrintable(QGuiApplication::platformName()),
                first_line_ms, built_ms, watch.shown_ms, watch.painted_ms, answered_ms,
                splash_end_ms);
    return splash_end_ms > 0 ? 0 : 1;
}

// Starts this program again as a child and reads back its figures.
bool run_child(const char *self, std::vector<double> &figures, std::string &platform)
{
    int fd[2];
    if (pipe(fd) != 0)
        return false;
    const long long t0 = monotonic_ns();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], STDOUT_FILENO);
        close(fd[0]);
        close(fd[1]);
        const std::string t = std::to_string(t0);
        execl("/proc/self/exe", self, "--child", t.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    char name[64] = {};
    double v[FIGURES];
    if (std::sscanf(out.c_str(), "%63s %lf %lf %lf %lf %lf %lf", name, &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5])
        != 1 + FIGURES)
        return false;
    platform = name;
    figures.assign(v, v + FIGURES);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--child")
        return child(1, argv, std::atoll(argv[2]));

    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::vector<double>> all;
    std::string platform;
    for (int i = 0; i < runs; ++i) {
        std::vector<double> f;
        if (run_child(argv[0], f, platform))
            all.push_back(f);
    }
    if (all.empty()) {
        std::printf("no run finished\n");
        return 1;
    }

    std::printf("platform %s, %zu runs; ms from the process being started\n", platform.c_str(),
                all.size());
    std::printf("%-20s %8s  %s\n", "", "median", "runs");
    for (int k = 0; k < FIGURES; ++k) {
        std::vector<double> col;
        for (const auto &f : all)
            col.push_back(f[size_t(k)]);
        std::vector<double> sorted = col;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-20s %8.1f ", NAMES[k], sorted[sorted.size() / 2]);
        for (double x : col)
            std::printf(" %7.1f", x);
        std::printf("\n");
    }
    std::printf("logo intro: hold %d ms + outro %d ms = %d ms after the window is built\n",
                SplashOverlay::MIN_HOLD_MS, SplashOverlay::OUTRO_MS,
                SplashOverlay::MIN_HOLD_MS + SplashOverlay::OUTRO_MS);
    return 0;
}
