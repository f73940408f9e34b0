// The contrast every text of the glass gets over a few kinds of video, as the real window lays
// them out at 1920 × 1080: the settings panel's headings, labels, values and captions or hints
// at its top, middle and bottom, and the legal page's card; then the glass's colour at a few
// places. Figures printed, nothing asserted.
//   bench_glass_contrast [FOLDER]   (offscreen unless QT_QPA_PLATFORM says otherwise; with a
//   folder, a picture of the panel over each video is saved there)
#include "intro/onboarding.h"
#include "intro/splash_overlay.h"
#include "legal/legal_overlay.h"
#include "tests/support/glass_pixels.h"
#include "tools/demo_start.h"
#include "ui/app_font.h"
#include "ui/glass_combo.h"
#include "ui/glass_group.h"
#include "ui/glass_panel.h"
#include "ui/glass_slider.h"
#include "ui/glass_surface.h"
#include "video/video_view.h"
#include "window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// The picture every opening of the source shows, changed by the run as it goes.
std::mutex scene_lock;
Frame scene;

class SceneSource : public FrameSource
{
public:
    bool read(CardFrame &out) override
    {
        QThread::msleep(16);
        std::lock_guard g(scene_lock);
        out = scene.clone();
        return true;
    }
};

void show_scene(const Frame &f)
{
    std::lock_guard g(scene_lock);
    scene = f;
}

void run_for(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

Frame flat(QRgb c)
{
    return Frame(1080, 1920, CV_8UC3, cv::Scalar(qBlue(c), qGreen(c), qRed(c)));
}

// Dark video: a night scene's levels, a gradient from near black to a dim blue-grey.
Frame dark()
{
    Frame f(1080, 1920, CV_8UC3);
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
            const double t = (x + y) / double(f.cols + f.rows);
            f.at<cv::Vec3b>(y, x)
                = cv::Vec3b(uchar(12 + 30 * t), uchar(10 + 22 * t), uchar(8 + 18 * t));
        }
    return f;
}

// Colour bars at 75 %, with a row of saturated primaries and a grey ramp below: washed out by
// brightness +100 and contrast 150 % they become the loud colours of a badly set card.
Frame bars()
{
    Frame f(1080, 1920, CV_8UC3);
    const cv::Vec3b top[] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                             {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
    for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
            const int band = x * 7 / f.cols;
            cv::Vec3b c = top[band];
            if (y > 720)
                c = cv::Vec3b::all(uchar(x * 255 / f.cols));
            else if (y > 600)
                c = top[6 - band];
            f.at<cv::Vec3b>(y, x) = c;
        }
    return f;
}

// Where a label's text is inked: the box of the pixels its own paint covers with the text's
// colour (a key's cap, fainter, left out), grown by a pixel for the glyphs' edges.
QRect ink_box(QLabel *l)
{
    QImage img(l->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    l->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    const int least = std::max(8, l->palette().color(l->foregroundRole()).alpha() / 2);
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= least)
                box |= QRect(x, y, 1, 1);
    return box.isEmpty() ? box : box.adjusted(-1, -1, 1, 1) & l->rect();
}

QString kind_of(const QLabel *l)
{
    const QString name = l->objectName();
    if (l->text() == QStringLiteral("●"))
        return QStringLiteral("status dot");
    if (name == QLatin1String("heading") || name == QLatin1String("h")
        || name == QLatin1String("title") || name == QLatin1String("caption"))
        return QStringLiteral("headings");
    if (name == QLatin1String("value") || name == QLatin1String("statValue")
        || name == QLatin1String("version"))
        return QStringLiteral("values");
    if (name == QLatin1String("statCaption") || name == QLatin1String("hint")
        || name == QLatin1String("foot"))
        return QStringLiteral("captions/hints");
    return QStringLiteral("labels");
}

double goal_of(const QString &kind)
{
    return kind == QLatin1String("captions/hints") || kind == QLatin1String("status dot") ? 3.0
                                                                                          : 4.5;
}

// Least contrast per text kind and third of the surface (0 top, 1 middle, 2 bottom), each label's
// text measured at every device pixel of its contents over the composed glass and the boxes
// between them.
using Table = std::map<QString, std::array<double, 3>>;

Table measure(GlassSurface *glass, QWidget *texts_root)
{
    Table table;
    const QImage img = glass->_composite();
    const double dpr = img.devicePixelRatio();
    for (QLabel *l : texts_root->findChildren<QLabel *>()) {
        if (l->text().isEmpty() || !l->isVisibleTo(texts_root->window()))
            continue;
        const QRect ink = ink_box(l);
        if (ink.isEmpty())
            continue;
        const QRect box(glass->mapFromGlobal(l->mapToGlobal(ink.topLeft())), ink.size());
        // Cut to what its ancestors show: a scrolled page hides the rows past its viewport.
        QRect on = box & glass->rect();
        for (QWidget *a = l->parentWidget(); a && a != texts_root->window(); a = a->parentWidget())
            on &= QRect(glass->mapFromGlobal(a->mapToGlobal(QPoint(0, 0))), a->size());
        if (on.isEmpty())
            continue;
        std::vector<QColor> fills;
        if (l->testAttribute(Qt::WA_StyledBackground))
            fills.push_back(l->palette().color(l->backgroundRole()));
        for (QWidget *a = l->parentWidget(); a && a != texts_root; a = a->parentWidget())
            if (qobject_cast<GlassGroup *>(a))
                fills.push_back(GlassGroup::FILL);
        const QColor text = l->palette().color(l->foregroundRole());
        double least = 99.0;
        const QRect dev(on.topLeft() * dpr, on.size() * dpr);
        for (int y = dev.top(); y <= dev.bottom(); ++y)
            for (int x = dev.left(); x <= dev.right(); ++x) {
                QRgb under = opaque(
                    img.pixel(std::min(x, img.width() - 1), std::min(y, img.height() - 1)));
                for (auto it = fills.rbegin(); it != fills.rend(); ++it)
                    under = over(under, *it);
                least = std::min(least, contrast_ratio(over(under, text), under));
            }
        if (qEnvironmentVariableIsSet("GLASS_WHY") && least < goal_of(kind_of(l)))
            std::fprintf(stderr, "  under goal: '%s' #%s colour %s fill %d y %d: %.2f\n",
                         qPrintable(l->text().left(20)), qPrintable(l->objectName()),
                         qPrintable(text.name(QColor::HexArgb)), int(fills.size()), on.center().y(),
                         least);
        const int third = std::clamp(int(3.0 * (on.center().y() + 0.5) / glass->height()), 0, 2);
        auto &row
            = table.try_emplace(kind_of(l), std::array<double, 3> {99.0, 99.0, 99.0}).first->second;
        row[size_t(third)] = std::min(row[size_t(third)], least);
    }
    return table;
}

void print_table(const char *scene_name, const char *surface, const Table &t)
{
    for (const auto &[kind, row] : t) {
        std::printf("  %-22s %-7s %-15s", scene_name, surface, qPrintable(kind));
        for (double r : row)
            r > 90 ? std::printf("     -  ")
                   : std::printf("  %5.2f%s", r, r < goal_of(kind) ? "*" : " ");
        std::printf("   (goal %.1f)\n", goal_of(kind));
    }
}

// The glass's colour, opaque, averaged over a 9 × 9 square at `at` (logical pixels).
QRgb glass_at(GlassSurface *g, QPoint at)
{
    const QImage img = g->_composite();
    const double dpr = img.devicePixelRatio();
    int r = 0, gr = 0, b = 0, n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const QRgb c = opaque(img.pixel(int((at.x() + dx) * dpr), int((at.y() + dy) * dpr)));
            r += qRed(c);
            gr += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    return qRgb(r / n, gr / n, b / n);
}

// The middle of the ink of the label showing `text` among `root`'s, in `glass`'s coordinates.
QPoint ink_centre(GlassSurface *glass, QWidget *root, const QString &text)
{
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->text() == text)
            return glass->mapFromGlobal(l->mapToGlobal(ink_box(l).center()));
    return QPoint(glass->width() / 2, glass->height() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlavo"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(app_font());

    show_scene(flat(qRgb(0, 0, 0)));
    QTemporaryDir home;
    MainWindowDeps deps = demo_later_start(home);
    deps.sources = [](const CaptureConfig &) { return std::make_unique<SceneSource>(); };
    MainWindow w(std::move(deps));
    w.resize(1920, 1080);
    w.show();
    bool intro_done = false;
    QObject::connect(w.splash, &SplashOverlay::finished, &w, [&] { intro_done = true; });
    for (int i = 0; i < 200 && !intro_done; ++i)
        run_for(50);
    run_for(500);
    w.toggle_panel();
    run_for(1200);
    struct Scene
    {
        const char *name;
        Frame frame;
        bool washed;
    };
    const Scene scenes[] = {
        {"white", flat(qRgb(255, 255, 255)), false},
        {"pink (244,139,175)", flat(qRgb(244, 139, 175)), false},
        {"dark", dark(), false},
        {"bars", bars(), false},
        {"bars washed out", bars(), true},
        {"white washed out", flat(qRgb(255, 255, 255)), true},
    };
    GlassSurface *panel = w.glass->background();
    std::printf(
        "Least contrast of each text kind, top / middle / bottom third (* under its goal)\n");
    std::printf("  %-22s %-7s %-15s %7s %7s %7s\n", "video", "surface", "text", "top", "middle",
                "bottom");
    std::vector<std::pair<const char *, std::array<QRgb, 3>>> colours;
    for (const Scene &s : scenes) {
        w.sl_bright->setValue(s.washed ? 100 : 0);
        w.sl_contrast->setValue(s.washed ? 150 : 100);
        show_scene(s.frame);
        run_for(400);
        print_table(s.name, "panel", measure(panel, w.glass));
        if (argc > 1)
            w.grab(w.glass->geometry())
                .save(QStringLiteral("%1/%2.png")
                          .arg(QString::fromLocal8Bit(argv[1]),
                               QString::fromLatin1(s.name).left(5) + QString::number(&s - scenes)));
        const QPoint son = ink_centre(panel, w.glass, QStringLiteral("Son"));
        colours.push_back(
            {s.name,
             {glass_at(panel, ink_centre(panel, w.glass, QStringLiteral("Résolution"))),
              glass_at(panel, son), glass_at(panel, son + QPoint(180, 0))}});
        w.legal->open_page();
        run_for(300);
        print_table(s.name, "legal", measure(w.legal->card, w.legal->card));
        w.legal->hide();
        run_for(100);
    }
    std::printf("\nThe panel's glass, opaque RGB averaged over 9 x 9 px\n");
    std::printf("  %-22s %-16s %-16s %-16s\n", "video", "label's text", "heading's text",
                "no text (beside)");
    for (const auto &[name, c] : colours) {
        std::printf("  %-22s", name);
        for (QRgb v : c)
            std::printf(" (%3d,%3d,%3d)   ", qRed(v), qGreen(v), qBlue(v));
        std::printf("\n");
    }

    // What the texts cost: finding them, at every paint of the glass, and a recomposition over
    // washed-out bars, the panel moved by a pixel each time.
    w.sl_bright->setValue(100);
    w.sl_contrast->setValue(150);
    show_scene(bars());
    run_for(300);
    QElapsedTimer t;
    constexpr int FINDS = 200, COMPOSES = 40;
    size_t found = 0;
    t.start();
    for (int i = 0; i < FINDS; ++i)
        found += glass_texts_over(panel).size();
    const double find_ms = t.nsecsElapsed() / 1e6 / FINDS;
    const QPoint at = w.glass->pos();
    t.restart();
    for (int i = 0; i < COMPOSES; ++i) {
        w.glass->move(at + QPoint(0, i % 2));
        panel->_composite();
    }
    const double compose_ms = t.nsecsElapsed() / 1e6 / COMPOSES;
    w.glass->move(at);
    std::printf("\nTexts on the panel: %zu, found in %.3f ms; a recomposition %.2f ms (%dx%d px)\n",
                found / FINDS, find_ms, compose_ms, panel->width(), panel->height());
    w.close();

    // A first start: the onboarding's source page, on its card, over the same videos.
    QTemporaryDir first_home;
    MainWindowDeps first_deps;
    first_deps.video_devices = DeviceList {};
    first_deps.settings_file = first_home.filePath(QStringLiteral("Orlavo.ini"));
    first_deps.sources = [](const CaptureConfig &) { return std::make_unique<SceneSource>(); };
    show_scene(flat(qRgb(0, 0, 0)));
    MainWindow first(std::move(first_deps));
    first.resize(1920, 1080);
    first.show();
    bool first_intro_done = false;
    QObject::connect(first.splash, &SplashOverlay::finished, &first,
                     [&] { first_intro_done = true; });
    for (int i = 0; i < 200 && !first_intro_done; ++i)
        run_for(50);
    run_for(Onboarding::WELCOME_MS + 1500);
    GlassSurface *card = nullptr;
    for (GlassSurface *g : first.onboard->findChildren<GlassSurface *>())
        if (g->isVisible())
            card = g;
    if (card) {
        std::printf("\nThe onboarding's card\n");
        for (const Scene &s : scenes) {
            first.sl_bright->setValue(s.washed ? 100 : 0);
            first.sl_contrast->setValue(s.washed ? 150 : 100);
            show_scene(s.frame);
            run_for(400);
            print_table(s.name, "card", measure(card, card));
        }
    }
    first.close();
    return 0;
}
