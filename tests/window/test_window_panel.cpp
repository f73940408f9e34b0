// The settings panel in the window: what it holds, how it slides, what its choices do and how
// the status line reads. The frame pump and the slide are driven by hand.
#include "audio/audio_pipe.h"
#include "legal/legal_overlay.h"
#include "support/window_rig.h"
#include "ui/action_row.h"
#include "ui/french_text.h"
#include "ui/glass_combo.h"
#include "ui/glass_panel.h"
#include "ui/glass_segment.h"
#include "ui/glass_slider.h"
#include "ui/glass_surface.h"
#include "ui/glass_switch.h"
#include "ui/level_meter.h"
#include "ui/no_signal_screen.h"
#include "ui/smooth_scroll_area.h"
#include "ui/toast.h"
#include "video/video_view.h"
#include "window/panel_layout.h"
#include "window/status_label.h"
#include "window/status_line.h"

#include <QLabel>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

const DeviceList CARDS {{3, "Cam A"}, {5, "Cam B"}};
const AudioDeviceLists SOUND {{{900, "Micro"}}, {{901, "Casque"}, {902, "Enceintes"}}};

QStringList labels(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

QVariantList data_of(const QComboBox *c)
{
    QVariantList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i);
    return out;
}

// The value text shown above a slider.
QString value_text(const GlassSlider *s)
{
    return s->parentWidget()->findChild<QLabel *>(QStringLiteral("value"))->text();
}

// Where the panel's slide animation stands after `ms` of its run.
void slide_to(MainWindow &w, int ms)
{
    w.anim.setCurrentTime(ms);
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject
{
    int count = 0;
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The window on screen with its panel open and one frame shown (whose backdrop the blur built), the
// worker's word on the signal landed on the status line and the audio worker's answer on the
// sound lines, each with its own repaint, and the fade-in over: from here on, only what the test
// does paints.
void show_settled_with_panel_open(WindowRig &r)
{
    MainWindow &w = *r.w;
    w.toggle_panel();
    slide_to(w, PANEL_OPEN_MS);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    r.show_frame();
    QTRY_VERIFY(w.status_text().startsWith(QStringLiteral("Mode démo")));
    QTRY_VERIFY(w.audio_mode->text() != QStringLiteral("Ouverture du son…"));
    w.view->set_veil(0.0); // the fade-in repaints the whole view at every step
    QCoreApplication::processEvents();
}

// Lets a change of size travel through the nested layouts, one posted request per level.
void relayout()
{
    for (int i = 0; i < 8; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The first and last columns where a widget paints anything, painted alone on nothing (a grab
// would lay a button on the palette's window colour), in its own coordinates; -1 when blank.
std::pair<int, int> ink_columns(QWidget *w)
{
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) > 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The union of the regions a widget is asked to paint.
struct PaintedRegion : QObject
{
    QRegion painted;
    explicit PaintedRegion(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace

class TestWindowPanel : public QObject
{
    Q_OBJECT

private slots:
    void lists_hold_the_devices_and_choices();
    void sliders_start_with_their_texts();
    void figures_are_filled_at_construction();
    void panel_slides_in_and_out();
    void reversing_mid_slide_takes_the_full_closing_time();
    void panel_follows_its_slide_and_the_view();
    void clicks_on_the_video_only_close();
    void a_modal_overlay_keeps_the_panel_as_it_is();
    void glass_repaints_only_on_a_new_backdrop();
    void frame_beside_the_open_panel_is_painted_at_once();
    void meter_is_fed_only_while_the_panel_shows();

    void source_lists_reconfigure_capture_data();
    void source_lists_reconfigure_capture();
    void the_same_choice_again_changes_nothing();
    void sliders_reach_the_pipe_and_the_view();
    void mute_reaches_the_pipe_with_a_toast();
    void status_texts_data();
    void status_texts();
    void a_flash_holds_the_line_while_status_changes();
    void a_flash_clears_itself();
    void texts_share_one_left_edge_data();
    void texts_share_one_left_edge();
    void level_meter_lines_up_with_the_volume_track();
    void page_fades_into_the_glass_where_it_goes_on();
    void a_flash_keeps_the_status_card_s_height_data();
    void a_flash_keeps_the_status_card_s_height();
    void a_flash_shortens_its_words_not_the_file_name_data();
    void a_flash_shortens_its_words_not_the_file_name();
};

void TestWindowPanel::lists_hold_the_devices_and_choices()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(CARDS, SOUND));
    QCOMPARE(labels(w.cb_device), QStringList({"Cam A", "Cam B", "Mode démo"}));
    QCOMPARE(data_of(w.cb_device), QVariantList({3, 5, QVariant()}));
    QCOMPARE(labels(w.cb_res),
             QStringList({"1920 × 1080", "2560 × 1440", "3840 × 2160", "1280 × 720"}));
    QCOMPARE(w.cb_res->itemData(2).toSize(), QSize(3840, 2160));
    QCOMPARE(labels(w.cb_fps), QStringList({"60 fps", "50 fps", "30 fps"}));
    QCOMPARE(data_of(w.cb_fps), QVariantList({60, 50, 30}));
    QCOMPARE(w.cb_codec->count(), 2);
    QCOMPARE(w.cb_codec->itemText(1), QStringLiteral("MJPG"));
    QCOMPARE(w.cb_codec->itemData(1).toString(), QStringLiteral("MJPG"));
    QCOMPARE(labels(w.cb_in), QStringList({"Par défaut", "Micro"}));
    QCOMPARE(data_of(w.cb_in), QVariantList({QVariant(), 900}));
    QCOMPARE(labels(w.cb_out), QStringList({"Par défaut", "Casque", "Enceintes"}));
    for (QComboBox *c : {w.cb_device, w.cb_res, w.cb_fps, w.cb_backend, w.cb_in, w.cb_out})
        QCOMPARE(c->currentIndex(), 0);
    QCOMPARE(w.cb_codec->currentIndex(), 0);
    // With a card listed, the first card is the starting source, opened by the worker soon
    // after construction.
    QTRY_VERIFY(r.ctl->open_count() > 0);
    QCOMPARE(r.ctl->opens.front().device_index, std::optional<int>(3));
}

void TestWindowPanel::sliders_start_with_their_texts()
{
    WindowRig r;
    MainWindow &w = r.open();
    struct Row
    {
        GlassSlider *s;
        int lo, hi, value;
        const char *text;
    };
    const Row rows[] = {
        // The number and its unit held by a non-breaking space.
        {w.sl_vol, 0, 150, 100, "100\u00A0%"}, {w.sl_delay, 0, 300, 0, "0\u00A0ms"},
        {w.sl_bright, -100, 100, 0, "+0"},     {w.sl_contrast, 50, 150, 100, "100\u00A0%"},
        {w.sl_sat, 0, 200, 100, "100\u00A0%"},
    };
    for (const Row &row : rows) {
        QCOMPARE(row.s->minimum(), row.lo);
        QCOMPARE(row.s->maximum(), row.hi);
        QCOMPARE(row.s->value(), row.value);
        QCOMPARE(row.s->default_value(), row.value); // where a double-click returns
        QCOMPARE(value_text(row.s), QString::fromUtf8(row.text));
    }
    w.sl_bright->setValue(-25);
    QCOMPARE(value_text(w.sl_bright), QStringLiteral("-25"));
    w.sl_delay->setValue(120);
    QCOMPARE(value_text(w.sl_delay), QStringLiteral("120\u00A0ms"));
}

void TestWindowPanel::figures_are_filled_at_construction()
{
    WindowRig r;
    MainWindow &w = r.open();
    // The en dashes of the empty tiles are gone before the window is first shown.
    QCOMPARE(w.stat_capture->text(), QStringLiteral("0"));
    QCOMPARE(w.stat_display->text(), QStringLiteral("0"));
    QCOMPARE(w.stat_latency->text(), QStringLiteral("0.0"));
    QCOMPARE(w.status_label->text(), QStringLiteral("Démarrage…"));
    QVERIFY(w.dot->styleSheet().contains(STATUS_WAIT));
}

void TestWindowPanel::panel_slides_in_and_out()
{
    WindowRig r;
    MainWindow &w = r.open();
    r.show_frame();
    QVERIFY(w.glass->isHidden());
    QCOMPARE(w.glass->geometry(), panel_rect(w.view->size(), 0.0));

    w.toggle_panel();
    QVERIFY(w.panel_open);
    QVERIFY(!w.glass->isHidden());
    QVERIFY(w.view->backdrop()); // blurred from the first step of the slide
    QCOMPARE(w.anim.duration(), PANEL_OPEN_MS);
    QCOMPARE(w.anim.endValue().toDouble(), 1.0);
    QCOMPARE(w.anim.easingCurve().type(), QEasingCurve::OutCubic);
    slide_to(w, PANEL_OPEN_MS);
    QCOMPARE(w._p, 1.0);
    QCOMPARE(w.glass->geometry(), panel_rect(w.view->size(), 1.0));

    w.toggle_panel();
    QVERIFY(!w.panel_open);
    QCOMPARE(w.anim.duration(), PANEL_CLOSE_MS);
    QVERIFY(!w.glass->isHidden()); // until the slide ends
    slide_to(w, PANEL_CLOSE_MS);
    QCOMPARE(w._p, 0.0);
    QVERIFY(w.glass->isHidden());
    w._tick();
    QVERIFY(!w.view->backdrop()); // nothing needs the blur any more
}

void TestWindowPanel::reversing_mid_slide_takes_the_full_closing_time()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.toggle_panel();
    slide_to(w, 60);
    const double p = w._p;
    QVERIFY(p > 0.0 && p < 1.0);

    QSignalSpy steps(&w.anim, &QVariantAnimation::valueChanged);
    w.toggle_panel();
    // Turning back never passes through a position of the slide it leaves.
    for (const QList<QVariant> &step : steps)
        QVERIFY2(step.at(0).toDouble() <= p, qPrintable(step.at(0).toString()));
    QCOMPARE(w.anim.startValue().toDouble(), p);
    QCOMPARE(w.anim.endValue().toDouble(), 0.0);
    QCOMPARE(w.anim.duration(), PANEL_CLOSE_MS);
    QCOMPARE(w._p, p); // starts where it got to: no jump
    slide_to(w, PANEL_CLOSE_MS / 2);
    QVERIFY(w._p < p && w._p > 0.0);
}

void TestWindowPanel::panel_follows_its_slide_and_the_view()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.toggle_panel();
    slide_to(w, 40);
    QCOMPARE(w.glass->geometry(), panel_rect(w.view->size(), w._p));
    QCOMPARE(w.glass->background()->reveal(), std::min(1.0, PANEL_REVEAL_GAIN * w._p));
    slide_to(w, PANEL_OPEN_MS);
    QCOMPARE(w.glass->background()->reveal(), 1.0);

    w.resize(900, 200); // shorter than the panel's minimum
    QCOMPARE(w.glass->geometry(),
             QRect(w.view->width() - PANEL_W - PANEL_MARGIN, PANEL_MARGIN, PANEL_W, PANEL_MIN_H));
}

void TestWindowPanel::clicks_on_the_video_only_close()
{
    WindowRig r;
    MainWindow &w = r.open();
    emit w.view->clicked();
    QVERIFY(!w.panel_open);
    QCOMPARE(w.anim.state(), QAbstractAnimation::Stopped);

    w.toggle_panel();
    slide_to(w, PANEL_OPEN_MS);
    emit w.view->clicked();
    QVERIFY(!w.panel_open);
    QCOMPARE(w.anim.endValue().toDouble(), 0.0);
}

void TestWindowPanel::a_modal_overlay_keeps_the_panel_as_it_is()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.show();
    w.legal->open_page();
    w.toggle_panel();
    QVERIFY(!w.panel_open);
    QVERIFY(w.glass->isHidden());

    w.legal->hide();
    w.toggle_panel();
    slide_to(w, PANEL_OPEN_MS);
    w.legal->open_page();
    w.toggle_panel(); // not closed either
    emit w.view->clicked();
    QVERIFY(w.panel_open);
    QCOMPARE(w._p, 1.0);
}

void TestWindowPanel::glass_repaints_only_on_a_new_backdrop()
{
    WindowRig r;
    MainWindow &w = r.open();
    show_settled_with_panel_open(r);
    if (QTest::currentTestFailed())
        return;
    const int64_t v = w.view->backdrop_version();
    QVERIFY(v > 0); // the first frame with the blur on built one
    QCOMPARE(w._bg_version, v);
    PaintCounter glass_paints(w.glass->background());

    for (int i = 0; i < 5; ++i)
        w._tick(); // nothing new
    QCoreApplication::processEvents();
    QCOMPARE(w._bg_version, v);
    QCOMPARE(glass_paints.count, 0);
    // A new frame within the rebuild interval repaints the video around the open panel only.
    r.clock.advance(0.01);
    r.show_frame();
    QCoreApplication::processEvents();
    QCOMPARE(w.view->backdrop_version(), v);
    QCOMPARE(glass_paints.count, 0);

    r.clock.advance(0.2); // past the rebuild interval
    r.show_frame();
    QCoreApplication::processEvents();
    QVERIFY(w.view->backdrop_version() > v);
    QCOMPARE(w._bg_version, w.view->backdrop_version());
    QVERIFY(glass_paints.count > 0);
}

void TestWindowPanel::frame_beside_the_open_panel_is_painted_at_once()
{
    WindowRig r;
    MainWindow &w = r.open();
    show_settled_with_panel_open(r);
    if (QTest::currentTestFailed())
        return;
    PaintedRegion video(w.view);
    r.clock.advance(0.01); // within the rebuild interval: the glass stays as it is
    r.show_frame();
    const QRect glass = w.glass->geometry();
    const QRect beside(0, 0, glass.left(), w.view->height());
    // The frame's own repaint, before the pump returns, covers the picture beside the panel.
    QCOMPARE(video.painted, QRegion(beside));
    // The bands above, below and right of the panel follow, and nothing under the glass.
    QCoreApplication::processEvents();
    QCOMPARE(video.painted, QRegion(w.view->rect()) - QRegion(glass));
}

void TestWindowPanel::meter_is_fed_only_while_the_panel_shows()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.audio->level.store(0.1);
    w._ui_tick();
    QCOMPARE(w.meter->level(), 0.0);

    w.toggle_panel();
    slide_to(w, 20);
    QVERIFY(w._p > 0.001);
    w._ui_tick();
    QCOMPARE(w.meter->level(), 0.4); // the reading times four
}

void TestWindowPanel::source_lists_reconfigure_capture_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<CaptureConfig>("expected");
    const std::string backend = backend_choices().front().second.toStdString();
    // The card's name goes with its index, so that the worker finds it again under another.
    QTest::newRow("card") << "device" << 1
                          << CaptureConfig {5, 1920, 1080, 60, "YUY2", backend, "Cam B"};
    QTest::newRow("pattern") << "device" << 2
                             << CaptureConfig {std::nullopt, 1920, 1080, 60, "YUY2", backend, ""};
    QTest::newRow("resolution") << "res" << 3
                                << CaptureConfig {3, 1280, 720, 60, "YUY2", backend, "Cam A"};
    QTest::newRow("rate") << "fps" << 2
                          << CaptureConfig {3, 1920, 1080, 30, "YUY2", backend, "Cam A"};
    QTest::newRow("codec") << "codec" << 1
                           << CaptureConfig {3, 1920, 1080, 60, "MJPG", backend, "Cam A"};
}

void TestWindowPanel::source_lists_reconfigure_capture()
{
    QFETCH(QString, list);
    QFETCH(int, index);
    QFETCH(CaptureConfig, expected);
    WindowRig r;
    MainWindow &w = r.open(r.deps(CARDS, SOUND));
    QTRY_COMPARE(r.ctl->open_count(), size_t(1));
    r.show_frame();
    w.view->set_veil(0.0);

    // A second on: within the worker's loss limit, so only the change can reopen the source.
    r.clock.set(101.0);
    if (list == "codec")
        w.cb_codec->setCurrentIndex(index);
    else
        (list == "device"    ? w.cb_device
             : list == "res" ? w.cb_res
                             : w.cb_fps)
            ->setCurrentIndex(index);
    QCOMPARE(w.capture_choice(), expected);
    QTRY_COMPARE(r.ctl->open_count(), size_t(2));
    QCOMPARE(r.ctl->opens.back(), expected);
    // Black at once, fading out, and waiting for a frame of the new source.
    QVERIFY(w._last_raw.empty());
    QVERIFY(w.view->display_frame().empty());
    QCOMPARE(w.view->veil_tween().target(), 1.0);
    QCOMPARE(w._await_t, std::optional<double>(101.0));
}

void TestWindowPanel::the_same_choice_again_changes_nothing()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(CARDS, SOUND));
    r.show_frame();
    w.cb_res->setCurrentIndex(0);
    w.cb_codec->setCurrentIndex(0);
    QVERIFY(!w._last_raw.empty());
    QCOMPARE(w._await_t, std::nullopt);
}

void TestWindowPanel::sliders_reach_the_pipe_and_the_view()
{
    WindowRig r;
    MainWindow &w = r.open();
    r.ctl->set_marker(100);
    r.show_frame();
    const Frame raw = w._last_raw.bgr();
    const uchar shown = w.view->display_frame().at<cv::Vec4b>(0, 0)[0];

    w.sl_vol->setValue(40);
    QCOMPARE(w.audio->volume.load(), 0.4);
    w.sl_vol->setValue(150);
    QCOMPARE(w.audio->volume.load(), 1.5);
    w.sl_delay->setValue(120);
    QCOMPARE(w.audio->delay_ms.load(), 120);

    // A picture adjustment shows at once, without a new frame, and never touches the frame kept
    // for screenshots.
    w.sl_bright->setValue(50);
    QCOMPARE(w.bright, 50);
    QCOMPARE(w._last_raw.storage.data, raw.data);
    QCOMPARE(raw.at<cv::Vec3b>(0, 0)[0], uchar(100));
    QVERIFY(w.view->display_frame().at<cv::Vec4b>(0, 0)[0] > shown);
    w.sl_contrast->setValue(130);
    QCOMPARE(w.contrast, 1.3);
    w.sl_sat->setValue(0);
    QCOMPARE(w.sat, 0.0);
}

void TestWindowPanel::mute_reaches_the_pipe_with_a_toast()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.cb_mute->setChecked(true);
    QVERIFY(w.audio->muted.load());
    QCOMPARE(w.toast->text(), QStringLiteral("Son coupé"));
    w.cb_mute->setChecked(false);
    QVERIFY(!w.audio->muted.load());
    QCOMPARE(w.toast->text(), QStringLiteral("Son rétabli"));
}

void TestWindowPanel::status_texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("no_signal_screen");
    QTest::addColumn<QString>("dot");
    QTest::newRow("opening") << "Ouverture de la carte…" << false << false << STATUS_WAIT;
    QTest::newRow("error") << "Erreur : câble débranché" << false << false << STATUS_BAD;
    QTest::newRow("signal lost") << "Aucun signal vidéo : signal perdu" << true << true
                                 << STATUS_BAD;
    QTest::newRow("card missing") << "Aucun signal vidéo : carte introuvable" << true << true
                                  << STATUS_BAD;
    QTest::newRow("signal") << "Signal OK · pilote 60 fps · 1920×1080" << false << false
                            << STATUS_OK;
    QTest::newRow("pattern") << "Mode démo · 1920×1080" << false << false << STATUS_WAIT;
}

void TestWindowPanel::status_texts()
{
    QFETCH(QString, text);
    QFETCH(bool, cleared);
    QFETCH(bool, no_signal_screen);
    QFETCH(QString, dot);
    WindowRig r;
    MainWindow &w = r.open();
    r.show_frame();
    w._on_status(QStringLiteral("Aucun signal vidéo : signal perdu"));
    r.show_frame(); // frames are back; the screen is still up until a text says otherwise
    QVERIFY(w.nosignal->active());

    w._on_status(text);
    QCOMPARE(w._last_raw.empty(), cleared);
    QCOMPARE(w.view->display_frame().empty(), cleared);
    QCOMPARE(w.nosignal->active(), no_signal_screen);
    // Shown in French typography: the blank before the colon does not break.
    QCOMPARE(w.status_label->text(), french_spacing(text));
    QVERIFY(!w.status_label->text().contains(QStringLiteral(" :")));
    QCOMPARE(w.dot->styleSheet(), status_dot_style(dot));
}

void TestWindowPanel::a_flash_holds_the_line_while_status_changes()
{
    WindowRig r;
    MainWindow &w = r.open();
    r.show_frame();
    w._on_status(QStringLiteral("Erreur : câble débranché"));
    w._flash(QStringLiteral("Capture enregistrée : capture_20261220_093005.png"));
    QCOMPARE(w.status_label->text(),
             QStringLiteral("Capture enregistrée\u00A0: capture_20261220_093005.png"));
    QCOMPARE(w.dot->styleSheet(), status_dot_style(STATUS_OK));

    // The text is kept and acted on at once, but the line shows it only once the flash ends.
    w._on_status(QStringLiteral("Aucun signal vidéo : signal perdu"));
    QVERIFY(w.nosignal->active());
    QVERIFY(w._last_raw.empty());
    QCOMPARE(w.status_label->text(),
             QStringLiteral("Capture enregistrée\u00A0: capture_20261220_093005.png"));
    QCOMPARE(w.dot->styleSheet(), status_dot_style(STATUS_OK));
    w._clear_flash();
    QCOMPARE(w.status_label->text(), QStringLiteral("Aucun signal vidéo\u00A0: signal perdu"));
    QCOMPARE(w.dot->styleSheet(), status_dot_style(STATUS_BAD));

    // Figures: whole rates and a one-decimal latency, refreshed once a second by the pump.
    w._on_stats(59.6f);
    w._latency_ms = {3.0, 4.5};
    r.clock.advance(1.0);
    w._tick();
    QCOMPARE(w.stat_capture->text(), QStringLiteral("60"));
    QCOMPARE(w.stat_display->text(), QStringLiteral("1")); // one frame in that second
    QCOMPARE(w.stat_latency->text(), QStringLiteral("3.8"));
}

void TestWindowPanel::a_flash_clears_itself()
{
    WindowRig r;
    MainWindow &w = r.open();
    w._flash(QStringLiteral("Capture enregistrée : x.png"));
    QCOMPARE(w.status_label->text(), QStringLiteral("Capture enregistrée\u00A0: x.png"));
    // Whatever the worker said meanwhile is on the line again.
    QTRY_COMPARE_WITH_TIMEOUT(w.status_label->text(), french_spacing(w.status_text()),
                              FLASH_MS + 1500);
    QCOMPARE(w.dot->styleSheet(), status_dot_style(STATUS_WAIT));
}

void TestWindowPanel::a_flash_keeps_the_status_card_s_height_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("screenshot") << QStringLiteral(
        "Capture enregistrée : capture_20261220_093005.png");
    QTest::newRow("far too long") << QStringLiteral("Capture enregistrée : ")
            + QString(120, QLatin1Char('x')) + QStringLiteral(".png");
}

void TestWindowPanel::a_flash_keeps_the_status_card_s_height()
{
    QFETCH(QString, message);
    WindowRig r;
    MainWindow &w = r.open();
    show_settled_with_panel_open(r);
    // Whatever lies below the status card shows whether the card grew.
    const auto below = [&] { return w.cb_device->mapTo(w.glass, QPoint(0, 0)); };
    const QPoint at = below();
    const int line_h = w.status_label->height();
    const int panel_w = w.scroll->widget()->width();

    w._flash(message);
    relayout();
    QCOMPARE(below(), at);
    QCOMPARE(w.status_label->height(), line_h);
    QCOMPARE(w.scroll->widget()->width(), panel_w); // nor does it widen the panel's content
    // The whole message is kept; only its painting is shortened to the line.
    QCOMPARE(w.status_label->text(), french_spacing(message));
    QVERIFY(w.status_label->one_line());

    w._clear_flash();
    relayout();
    QCOMPARE(below(), at);
    QVERIFY(!w.status_label->one_line()); // a long status wraps again
    QVERIFY(w.status_label->wordWrap());
}

void TestWindowPanel::a_flash_shortens_its_words_not_the_file_name_data()
{
    QTest::addColumn<int>("less"); // pixels fewer than the status line has in the open panel
    QTest::addColumn<bool>("name_whole");
    // The line is narrower than the whole message, wide enough for the name.
    QTest::newRow("the panel's line") << 0 << true;
    QTest::newRow("20 px narrower") << 20 << true;
    // Not even the name fits: then it is shortened, in its middle, keeping both its ends.
    QTest::newRow("narrower than the name") << 100 << false;
}

void TestWindowPanel::a_flash_shortens_its_words_not_the_file_name()
{
    QFETCH(int, less);
    QFETCH(bool, name_whole);
    WindowRig r;
    MainWindow &w = r.open();
    w.resize(1280, 720);
    show_settled_with_panel_open(r);
    const QString name = QStringLiteral("capture_20270104_120144_12.png");
    w._flash(QStringLiteral("Capture enregistrée : ") + name);
    const int width = w.status_label->contentsRect().width() - less;
    const QFontMetrics fm = w.status_label->fontMetrics();
    const QString shown = StatusLabel::one_line_text(fm, w.status_label->text(), width);
    QVERIFY(fm.horizontalAdvance(w.status_label->text()) > width);
    QVERIFY2(fm.horizontalAdvance(shown) <= width, qPrintable(shown));
    if (name_whole) {
        QVERIFY2(shown.endsWith(QStringLiteral("\u00A0: ") + name), qPrintable(shown));
        // The words before it shortened at their end, as much as they must.
        const QString words = shown.left(shown.size() - name.size() - 3);
        QVERIFY2(words.endsWith(QChar(0x2026))
                     && QStringLiteral("Capture enregistrée").startsWith(words.chopped(1))
                     && !words.chopped(1).isEmpty(),
                 qPrintable(shown));
    } else {
        QVERIFY2(shown.startsWith(QStringLiteral("Capt")) && shown.endsWith(QStringLiteral(".png"))
                     && shown.contains(QChar(0x2026)),
                 qPrintable(shown));
    }
    // What fits is shown as it is.
    QCOMPARE(StatusLabel::one_line_text(fm, w.status_label->text(), 2000), w.status_label->text());
}

void TestWindowPanel::texts_share_one_left_edge_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("1280 × 720") << QSize(1280, 720);
    QTest::newRow("1366 × 768") << QSize(1366, 768);
    QTest::newRow("1920 × 1080") << QSize(1920, 1080);
}

void TestWindowPanel::texts_share_one_left_edge()
{
    QFETCH(QSize, window);
    WindowRig r;
    MainWindow &w = r.open();
    w.resize(window);
    show_settled_with_panel_open(r);
    w.audio_msg->setText(QStringLiteral("Sortie introuvable : son coupé"));
    w.audio_msg->show();
    w.audio_mode->setText(QStringLiteral("Son direct"));
    relayout();

    // Where each text's ink starts, in the panel; a glyph's own bearing may add a pixel.
    struct Edge
    {
        QString what;
        int x;
    };
    const auto ink_x = [&](QWidget *label, const QString &what) {
        const int first = ink_columns(label).first;
        return Edge {what, first < 0 ? -1 : label->mapTo(w.glass, QPoint(first, 0)).x()};
    };
    QList<Edge> texts, frame;
    for (QLabel *l : w.glass->findChildren<QLabel *>()) {
        const QString name = l->objectName();
        if (!l->pixmap().isNull())
            frame << ink_x(l, QStringLiteral("logo"));
        else if (name == QStringLiteral("hint") && l != w.audio_mode)
            frame << ink_x(l, QStringLiteral("footer"));
        else if (name == QStringLiteral("heading") || name == QStringLiteral("warn")
                 || l == w.audio_mode)
            texts << ink_x(l, l->text());
        else if (name.isEmpty() && l != w.dot && l != w.status_label)
            texts << ink_x(l, l->text()); // the rows' labels
    }
    for (ActionRow *a : w.glass->findChildren<ActionRow *>())
        texts << ink_x(a, a->text());
    QCOMPARE(frame.size(), 2);
    QVERIFY(texts.size() > 20);

    for (const QList<Edge> *edges : {&texts, &frame}) {
        const auto [lo, hi] = std::minmax_element(
            edges->begin(), edges->end(), [](const Edge &a, const Edge &b) { return a.x < b.x; });
        QVERIFY2(lo->x >= 0 && hi->x - lo->x <= 1,
                 qPrintable(QStringLiteral("%1 at %2, %3 at %4")
                                .arg(lo->what)
                                .arg(lo->x)
                                .arg(hi->what)
                                .arg(hi->x)));
    }
}

void TestWindowPanel::level_meter_lines_up_with_the_volume_track()
{
    WindowRig r;
    MainWindow &w = r.open();
    show_settled_with_panel_open(r);
    QWidget *group = w.sl_vol->parentWidget()->parentWidget();
    const QRect slider(w.sl_vol->mapTo(group, QPoint()), w.sl_vol->size());
    const QRect meter(w.meter->mapTo(group, QPoint()), w.meter->size());
    // Under the track, end to end: the track runs PAD inside each end of the slider.
    QCOMPARE(meter.left(), slider.left() + GlassSlider::PAD);
    QCOMPARE(meter.right(), slider.right() - GlassSlider::PAD);
    QVERIFY(meter.top() > slider.bottom());
    QCOMPARE(meter.height(), 6);
    // No separator between the slider and its meter, and room above the next one.
    const int next_line = [&] {
        int y = INT_MAX;
        for (QWidget *c : group->findChildren<QWidget *>())
            if (c->height() == 1 && c->mapTo(group, QPoint()).y() > slider.bottom())
                y = std::min(y, c->mapTo(group, QPoint()).y());
        return y;
    }();
    QVERIFY2(next_line > meter.bottom() + 6, qPrintable(QString::number(next_line)));
}

void TestWindowPanel::page_fades_into_the_glass_where_it_goes_on()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.resize(1280, 720);
    show_settled_with_panel_open(r);
    relayout();
    QScrollBar *bar = w.scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0); // the page is taller than the panel at this size
    QCOMPARE(w.scroll->fades(), (PageFades {false, true}));
    QVERIFY(w.scroll->bottom_fade()->isVisible());
    QVERIFY(!w.scroll->top_fade()->isVisible());
    w.scroll->scroll_to(bar->maximum());
    QCOMPARE(w.scroll->fades(), (PageFades {true, false}));
    QVERIFY(w.scroll->top_fade()->isVisible());
    QVERIFY(!w.scroll->bottom_fade()->isVisible());
}

QTEST_MAIN(TestWindowPanel)
#include "test_window_panel.moc"
