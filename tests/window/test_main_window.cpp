#include "capture/capture_thread.h"
#include "support/window_rig.h"
#include "ui/no_signal_screen.h"
#include "video/tween.h"
#include "video/video_view.h"
#include "window/main_window.h"
#include "window/panel_layout.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Drives the window's frame pump by hand: the timers are stopped and each test calls _tick
// itself, with a clock that moves only when told.
class TestMainWindow : public QObject
{
    Q_OBJECT

    struct Rig : WindowRig
    {
        Rig() { open(); }
    };

private slots:
    void starts_on_the_pattern_when_no_video_input_is_listed();
    void a_frame_is_shown_once_per_id();
    void latency_covers_the_frame_path_and_keeps_sixty_samples();
    void only_a_frame_after_the_reconfiguration_lifts_the_veil();
    void display_rate_is_recomputed_once_a_second();
    void reconfiguration_clears_and_fades_out();
    void blur_follows_the_demand_data();
    void blur_follows_the_demand();
    void no_signal_clears_the_picture();
    void closing_with_a_blocked_read_returns_promptly();
    void a_stored_frame_wakes_the_pump_data();
    void a_stored_frame_wakes_the_pump();
};

void TestMainWindow::starts_on_the_pattern_when_no_video_input_is_listed()
{
    Rig r;
    QTRY_COMPARE(r.ctl->open_count(), size_t(1));
    const CaptureConfig c = r.ctl->opens.front();
    QVERIFY(!c.device_index);
    QCOMPARE(c.width, 1920);
    QCOMPARE(c.height, 1080);
    QCOMPARE(c.fps, 60);
    QCOMPARE(c.codec, std::string("YUY2"));
    QCOMPARE(c.backend, backend_choices().front().second.toStdString());
    QCOMPARE(r.w->view->veil(), 1.0); // black until the first frame

    WindowRig with_card;
    with_card.open(with_card.deps({{4, "Carte"}, {7, "Autre"}}));
    QCOMPARE(with_card.w->capture_choice().device_index, std::optional<int>(4));
}

void TestMainWindow::a_frame_is_shown_once_per_id()
{
    Rig r;
    const int64_t id = r.next_frame();
    r.w->_tick();
    QCOMPARE(r.w->_last_id, id);
    QCOMPARE(r.w->_shown, 1);
    QCOMPARE(r.w->view->source_frame().storage.data, r.w->capture->latest().frame.storage.data);
    QCOMPARE(r.w->_last_raw.storage.data, r.w->capture->latest().frame.storage.data);

    r.w->_tick(); // same id: nothing new
    r.w->_tick();
    QCOMPARE(r.w->_shown, 1);
    QCOMPARE(r.w->_latency_ms.size(), size_t(1));
}

void TestMainWindow::latency_covers_the_frame_path_and_keeps_sixty_samples()
{
    Rig r;
    r.next_frame(); // stamped at 100.0
    r.clock.set(100.0125);
    r.w->_tick();
    QCOMPARE(r.w->_latency_ms.back(), (100.0125 - 100.0) * 1000.0);
    QCOMPARE(r.w->mean_latency_ms(), r.w->_latency_ms.back());

    for (int i = 1; i <= 65; ++i) {
        r.clock.set(200.0 + i);
        r.next_frame();
        r.clock.set(200.0 + i + i / 1000.0); // frame i waits i ms
        r.w->_tick();
    }
    QCOMPARE(r.w->_latency_ms.size(), size_t(60));
    QVERIFY(qAbs(r.w->_latency_ms.front() - 6.0) < 1e-6); // samples 0 … 5 were dropped
    QVERIFY(qAbs(r.w->_latency_ms.back() - 65.0) < 1e-6);
    QVERIFY(qAbs(r.w->mean_latency_ms() - 35.5) < 1e-6);
}

void TestMainWindow::only_a_frame_after_the_reconfiguration_lifts_the_veil()
{
    Rig r;
    r.w->_await_t = 150.0; // as if the source had just been changed at 150
    r.next_frame(); // arrived at 100: belongs to the old source
    r.w->_tick();
    QCOMPARE(r.w->_shown, 1);
    QCOMPARE(r.w->_await_t, std::optional<double>(150.0));
    QCOMPARE(r.w->view->veil(), 1.0);

    r.clock.set(150.0);
    r.next_frame();
    r.w->_tick();
    QVERIFY(!r.w->_await_t);
    // Fading in from black over 550 ms.
    const Tween &veil = r.w->view->veil_tween();
    QVERIFY(veil.running());
    QCOMPARE(veil.target(), 0.0);
    QCOMPARE(veil.duration_ms(), 550);
    QCOMPARE(veil.value(), 1.0);
}

void TestMainWindow::display_rate_is_recomputed_once_a_second()
{
    Rig r;
    for (int i = 0; i < 3; ++i) {
        r.next_frame();
        r.w->_tick();
    }
    r.clock.set(100.9);
    r.w->_tick();
    QCOMPARE(r.w->display_fps(), 0.0);
    r.clock.set(101.5);
    r.w->_tick();
    QCOMPARE(r.w->display_fps(), 3 / 1.5);

    // No frames: the rate drops to 0 at the next refresh; the capture rate is left as reported.
    r.w->_on_stats(59.5f);
    r.clock.set(102.5);
    r.w->_tick();
    QCOMPARE(r.w->display_fps(), 0.0);
    QCOMPARE(r.w->capture_fps(), 59.5);
}

void TestMainWindow::reconfiguration_clears_and_fades_out()
{
    Rig r;
    r.next_frame();
    r.w->_tick();
    r.w->view->set_veil(0.0); // as once the fade-in has ended

    r.clock.set(300.0);
    r.w->_apply_capture();
    QVERIFY(r.w->_last_raw.empty());
    QVERIFY(r.w->view->source_frame().empty());
    QCOMPARE(r.w->_await_t, std::optional<double>(300.0));
    // The picture fades out over 160 ms from where it was.
    const Tween &veil = r.w->view->veil_tween();
    QVERIFY(veil.running());
    QCOMPARE(veil.target(), 1.0);
    QCOMPARE(veil.duration_ms(), 160);
    QCOMPARE(veil.value(), 0.0);
}

void TestMainWindow::blur_follows_the_demand_data()
{
    QTest::addColumn<double>("p");
    QTest::addColumn<bool>("panel_open");
    QTest::addColumn<bool>("needs_blur");
    QTest::addColumn<bool>("blur");
    QTest::newRow("panel closed") << 0.0 << false << false << false;
    QTest::newRow("panel at the threshold") << 0.001 << false << false << false;
    QTest::newRow("panel just out") << 0.0011 << false << false << true;
    QTest::newRow("panel opening") << 0.0 << true << false << true;
    QTest::newRow("onboarding") << 0.0 << false << true << true;
}

void TestMainWindow::blur_follows_the_demand()
{
    QFETCH(double, p);
    QFETCH(bool, panel_open);
    QFETCH(bool, needs_blur);
    QFETCH(bool, blur);
    Rig r;
    r.next_frame();
    r.w->_tick();
    QVERIFY(!r.w->view->backdrop());

    r.w->_p = p;
    r.w->panel_open = panel_open;
    r.w->_needs_blur = needs_blur;
    r.w->_tick(); // no new frame: the demand alone switches the backdrop
    QCOMPARE(bool(r.w->view->backdrop()), blur);
}

void TestMainWindow::no_signal_clears_the_picture()
{
    Rig r;
    r.next_frame();
    r.w->_tick();
    QVERIFY(!r.w->nosignal->active());
    r.w->_on_status(QStringLiteral("Erreur : câble débranché"));
    QVERIFY(!r.w->_last_raw.empty()); // an error keeps the last picture
    QVERIFY(!r.w->nosignal->active());
    r.w->_on_status(QStringLiteral("Aucun signal vidéo : signal perdu"));
    QVERIFY(r.w->_last_raw.empty());
    QVERIFY(r.w->view->display_frame().empty());
    QVERIFY(r.w->nosignal->active());
    QCOMPARE(r.w->status_text(), QStringLiteral("Aucun signal vidéo : signal perdu"));
    // Reopening takes the screen away again; it covers the whole view meanwhile.
    QCOMPARE(r.w->nosignal->geometry(), r.w->view->rect());
    r.w->_on_status(QStringLiteral("Ouverture de la carte…"));
    QVERIFY(!r.w->nosignal->active());
}

void TestMainWindow::closing_with_a_blocked_read_returns_promptly()
{
    Rig r;
    r.ctl->set_mode(SourceControl::Mode::Block);
    QTRY_COMPARE(r.ctl->blocked.load(), 1);
    r.w->show();
    // close() comes back although the read never returns (a close that waited for it would
    // hang here), leaving the worker running.
    r.w->close();
    CaptureThread *worker = r.w->capture;
    QVERIFY(worker->isRunning());
    r.w.reset(); // the window goes; the stuck worker must not take the process with it
    r.ctl->release_block();
    QTRY_VERIFY(worker->isFinished());
    delete worker;
    r.open();
}

void TestMainWindow::a_stored_frame_wakes_the_pump_data()
{
    QTest::addColumn<bool>("pump_running");
    QTest::newRow("pump running") << true;
    QTest::newRow("pump stopped, as after close") << false;
}

void TestMainWindow::a_stored_frame_wakes_the_pump()
{
    QFETCH(bool, pump_running);
    Rig r;
    // The pump is on, but its poll never comes within the test: only the wake-up can show.
    if (pump_running)
        r.w->tick.start(3600 * 1000);
    r.clock.set(100.0);
    QSignalSpy stored(r.w->capture, &CaptureThread::published);
    const int64_t id = r.next_frame(); // runs the event loop, where the wake-up lands
    r.clock.set(100.004);
    QTest::qWait(20);
    if (!pump_running) {
        QCOMPARE(r.w->_last_id, int64_t(-1));
        QCOMPARE(r.w->_shown, 0);
        return;
    }
    // A read already under way when the source stopped may store a second frame, which one
    // wake-up can find in place of the first: the newest is shown, none twice.
    QVERIFY(stored.count() >= 1);
    QCOMPARE(r.w->_last_id, id);
    QVERIFY(r.w->_shown >= 1 && r.w->_shown <= stored.count());
    QCOMPARE(r.w->view->source_frame().storage.data, r.w->capture->latest().frame.storage.data);
    QCOMPARE(r.w->_latency_ms.size(), size_t(r.w->_shown));
    QVERIFY(r.w->_latency_ms.back() < 4.0); // taken before the clock moved on
    QVERIFY(!r.w->_await_t); // the first frame after the start lifts the veil
    QVERIFY(r.w->view->veil_tween().running());

    // The poll that follows finds the same id: one show per frame, whoever saw it first.
    const int shown = r.w->_shown;
    r.w->_tick();
    QCOMPARE(r.w->_shown, shown);
    QCOMPARE(r.w->_latency_ms.size(), size_t(shown));

    const int64_t second = r.next_frame();
    QTest::qWait(20);
    QCOMPARE(r.w->_last_id, second);
    QVERIFY(r.w->_shown > shown && r.w->_shown <= stored.count());
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
