// The full-view pages' background (onboarding, legal notice), repainted every 33 ms: what one
// repaint costs into an ARGB32_Premultiplied image the size of the view (the window system's
// backing store), drawn as the pages once did (the eighth-size backdrop stretched without
// smoothing, then the veil) and as they do now (one copy of the picture made per backdrop
// version), and what making that picture costs, once per version. Medians of many runs, with
// the ratio of old and new repaint measured in the same run.
//   bench_pages [runs]   (default 200; QT_QPA_PLATFORM=offscreen for no screen)
#include "ui/veiled_backdrop.h"
#include "video/video_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double median_us(int runs, const std::function<void()> &step)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        step();
        t.push_back(clock.nsecsElapsed() / 1000.0);
    }
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::printf("%-12s %12s %12s %8s %14s\n", "view", "old paint us", "new paint us", "old/new",
                "make once us");
    for (const QSize view_size : {QSize(1280, 720), QSize(1920, 1080), QSize(2880, 1620)}) {
        VideoView view;
        view.resize(view_size);
        view.set_blur(true);
        cv::Mat frame(view_size.height(), view_size.width(), CV_8UC3);
        cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
        view.set_frame(frame);
        const QImage backdrop = *view.backdrop();

        QImage target(view_size, QImage::Format_ARGB32_Premultiplied);
        const QRect rect(QPoint(0, 0), view_size);
        const double old_us = median_us(runs, [&] {
            QPainter p(&target);
            p.drawImage(rect, backdrop);
            p.fillRect(rect, PAGE_VEIL);
        });

        VeiledBackdrop page([&] { return view.backdrop(); }, &view);
        const double new_us = median_us(runs, [&] {
            QPainter p(&target);
            page.paint(p, view_size, 1.0);
        });
        // No frame: every paint makes the picture anew, which is its cost once per version.
        VeiledBackdrop fresh([&] { return std::optional(backdrop); }, nullptr);
        const double make_us = median_us(std::max(1, runs / 4),
                                         [&] {
                                             QPainter p(&target);
                                             fresh.paint(p, view_size, 1.0);
                                         })
            - new_us;
        std::printf("%4dx%-7d %12.0f %12.0f %8.2f %14.0f\n", view_size.width(), view_size.height(),
                    old_us, new_us, old_us / new_us, make_us);
    }
    return 0;
}
