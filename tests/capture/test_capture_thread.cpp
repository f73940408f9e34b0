#include "capture/capture_thread.h"
#include "support/fake_source.h"
#include "support/manual_clock.h"

#include <QStringList>
#include <QTest>

#include <atomic>
#include <mutex>

// Collects status texts, rates and publications straight from the worker thread; for each
// publication, the mailbox's id at that moment.
class Recorder
{
public:
    explicit Recorder(CaptureThread &w)
    {
        QObject::connect(
            &w, &CaptureThread::published, &w,
            [this, &w] {
                const CaptureThread::Mailbox m = w.latest();
                std::lock_guard g(_m);
                _published.push_back(m.frame.empty() ? -m.id : m.id);
            },
            Qt::DirectConnection);
        QObject::connect(
            &w, &CaptureThread::status, &w,
            [this](const QString &s) {
                std::lock_guard g(_m);
                _status << s;
            },
            Qt::DirectConnection);
        QObject::connect(
            &w, &CaptureThread::stats, &w,
            [this](float f) {
                std::lock_guard g(_m);
                _stats.push_back(f);
            },
            Qt::DirectConnection);
    }
    QStringList status() const
    {
        std::lock_guard g(_m);
        return _status;
    }
    int count(const QString &s) const { return int(status().count(s)); }
    std::vector<float> stats() const
    {
        std::lock_guard g(_m);
        return _stats;
    }
    // Negative ids are publications that found the mailbox empty.
    std::vector<int64_t> published() const
    {
        std::lock_guard g(_m);
        return _published;
    }

private:
    mutable std::mutex _m;
    QStringList _status;
    std::vector<float> _stats;
    std::vector<int64_t> _published;
};

class TestCaptureThread : public QObject
{
    Q_OBJECT

private slots:
    void reopens_only_on_a_different_configuration();
    void frame_read_across_a_reconfiguration_is_dropped();
    void frame_checked_just_before_a_reconfiguration_is_dropped();
    void loss_is_announced_once_and_recovery_announces_the_received_size();
    void stats_cover_the_elapsed_time();
    void read_errors_are_reported_and_the_same_source_is_read_again();
    void a_card_that_does_not_open_is_tried_again_quietly_once_a_second();
    void a_lost_card_is_reopened_once_a_second_until_it_delivers_data();
    void a_lost_card_is_reopened_once_a_second_until_it_delivers();
    void stop_returns_with_a_blocked_read_and_nothing_aborts();
    void every_stored_frame_is_announced_once();
};

void TestCaptureThread::reopens_only_on_a_different_configuration()
{
    auto ctl = std::make_shared<SourceControl>();
    CaptureThread w(nullptr, fake_factory(ctl));
    Recorder rec(w);
    w.configure(std::nullopt, 1920, 1080, 60, "YUY2", "DSHOW");
    w.start_capture();
    QTRY_VERIFY(w.latest().id > 0);
    QCOMPARE(rec.count("Ouverture de la carte…"), 1);
    QVERIFY(rec.status().contains("Mode démo · 64×48"));

    // The same six values again, while the read waits: the mailbox is emptied (its id stays),
    // the source stays open, and frames go on once the read returns.
    ctl->set_mode(SourceControl::Mode::Block);
    QTRY_COMPARE(ctl->blocked.load(), 1);
    const int64_t before = w.latest().id;
    QVERIFY(!w.latest().frame.empty());
    w.configure(std::nullopt, 1920, 1080, 60, "YUY2", "DSHOW");
    QVERIFY(w.latest().frame.empty());
    QCOMPARE(w.latest().t, 0.0);
    QCOMPARE(w.latest().id, before);
    ctl->set_mode(SourceControl::Mode::Frames);
    ctl->release_block();
    QTRY_VERIFY(w.latest().id > before + 5);
    QCOMPARE(ctl->open_count(), size_t(1));
    QCOMPARE(rec.count("Ouverture de la carte…"), 1);

    // One value differs (the codec): reopen.
    w.configure(std::nullopt, 1920, 1080, 60, "MJPG", "DSHOW");
    QTRY_COMPARE(ctl->open_count(), size_t(2));
    QTRY_COMPARE(rec.count("Ouverture de la carte…"), 2);
    QCOMPARE(ctl->opens.back().codec, std::string("MJPG"));
    w.stop();
    QVERIFY(w.isFinished());
}

void TestCaptureThread::frame_read_across_a_reconfiguration_is_dropped()
{
    auto ctl = std::make_shared<SourceControl>();
    ctl->mode = SourceControl::Mode::Block;
    ctl->marker = 7;
    CaptureThread w(nullptr, fake_factory(ctl));
    Recorder rec(w);
    w.configure(std::nullopt, 640, 480, 60);
    w.start_capture();
    QTRY_COMPARE(ctl->blocked.load(), 1);

    // Reconfigure while the read is blocked, then let it return its frame (marked 7).
    w.configure(std::nullopt, 1280, 720, 60);
    ctl->set_mode(SourceControl::Mode::Fail);
    ctl->release_block();
    QTRY_COMPARE(ctl->open_count(), size_t(2));
    const int reads = ctl->reads;
    QTRY_VERIFY(ctl->reads > reads + 3);
    QCOMPARE(w.latest().id, int64_t(0));
    QVERIFY(w.latest().frame.empty());
    QCOMPARE(rec.count("Ouverture de la carte…"), 2);
    QVERIFY(rec.published().empty()); // the dropped frame wakes nobody

    ctl->set_marker(9);
    ctl->set_mode(SourceControl::Mode::Frames);
    QTRY_VERIFY(w.latest().id > 0);
    QCOMPARE(w.latest().frame.bgr().at<cv::Vec3b>(0, 0)[0], uchar(9));
    w.stop();
    const std::vector<int64_t> ids = rec.published();
    QVERIFY(!ids.empty());
    QCOMPARE(ids.front(), int64_t(1));
}

void TestCaptureThread::frame_checked_just_before_a_reconfiguration_is_dropped()
{
    // configure() lands after the worker has checked the configuration for a frame and before it
    // stores it: the worker reads this clock in between, and the armed clock makes the call.
    auto ctl = std::make_shared<SourceControl>();
    ctl->mode = SourceControl::Mode::Block;
    std::atomic<bool> armed {false};
    CaptureThread *worker = nullptr;
    const Clock clock = [&armed, &worker] {
        if (armed.exchange(false))
            worker->configure(std::nullopt, 1280, 720, 60);
        return 100.0;
    };
    CaptureThread w(nullptr, fake_factory(ctl), clock);
    worker = &w;
    Recorder rec(w);
    w.configure(std::nullopt, 640, 480, 60);
    w.start_capture();
    QTRY_COMPARE(ctl->blocked.load(), 1);

    armed = true;
    ctl->set_mode(SourceControl::Mode::Fail);
    ctl->release_block(); // the blocked read returns its frame
    QTRY_COMPARE(ctl->open_count(), size_t(2));
    QVERIFY(!armed);
    const int reads = ctl->reads;
    QTRY_VERIFY(ctl->reads > reads + 3);
    QCOMPARE(w.latest().id, int64_t(0));
    QVERIFY(w.latest().frame.empty());
    QVERIFY(rec.published().empty());
    w.stop();
}

void TestCaptureThread::loss_is_announced_once_and_recovery_announces_the_received_size()
{
    ManualClock clock(100.0);
    auto ctl = std::make_shared<SourceControl>();
    ctl->driver_fps = 59.94;
    ctl->width = 1280; // the card gives less than was asked for
    ctl->height = 720;
    CaptureThread w(nullptr, fake_factory(ctl), clock.clock());
    Recorder rec(w);
    w.configure(0, 1920, 1080, 60, "YUY2", "DSHOW");
    w.start_capture();
    const QString ok = "Signal OK · pilote 60 fps · 1280×720";
    QTRY_COMPARE(rec.count(ok), 1);

    ctl->set_mode(SourceControl::Mode::Fail);
    const int reads = ctl->reads;
    QTRY_VERIFY(ctl->reads > reads + 3);
    clock.set(102.0); // exactly 2.0 s after the last good frame: not yet lost
    QTRY_VERIFY(ctl->reads > reads + 10);
    QCOMPARE(rec.count("Aucun signal vidéo : signal perdu"), 0);
    clock.set(102.01); // more than 2.0 s
    QTRY_COMPARE(rec.count("Aucun signal vidéo : signal perdu"), 1);
    clock.advance(10.0);
    const int later = ctl->reads;
    QTRY_VERIFY(ctl->reads > later + 10);
    QCOMPARE(rec.count("Aucun signal vidéo : signal perdu"), 1);

    ctl->set_mode(SourceControl::Mode::Frames);
    QTRY_COMPARE(rec.count(ok), 2);
    // Reopened quietly at the loss and once more after the ten seconds (one reopening for the
    // jump, not one per second missed).
    QCOMPARE(ctl->open_count(), size_t(3));
    QCOMPARE(rec.count("Ouverture de la carte…"), 1);
    w.stop();
}

void TestCaptureThread::stats_cover_the_elapsed_time()
{
    ManualClock clock(100.0);
    auto ctl = std::make_shared<SourceControl>();
    ctl->mode = SourceControl::Mode::Block;
    CaptureThread w(nullptr, fake_factory(ctl), clock.clock());
    Recorder rec(w);
    w.configure(std::nullopt, 64, 48, 60);
    w.start_capture();
    QTRY_COMPARE(ctl->blocked.load(), 1);

    // One frame after five quiet seconds reports 1 / 5 s.
    clock.advance(5.0);
    {
        std::lock_guard g(ctl->m);
        ctl->mode = SourceControl::Mode::Fail;
        ctl->released_block = true;
        ctl->cv.notify_all();
    }
    QTRY_COMPARE(rec.stats().size(), size_t(1));
    QCOMPARE(rec.stats().front(), 0.2f);
    QCOMPARE(w.latest().t, 105.0);

    // No frames, no rates, however long.
    clock.advance(3.0);
    const int reads = ctl->reads;
    QTRY_VERIFY(ctl->reads > reads + 10);
    QCOMPARE(rec.stats().size(), size_t(1));
    w.stop();
}

void TestCaptureThread::read_errors_are_reported_and_the_same_source_is_read_again()
{
    auto ctl = std::make_shared<SourceControl>();
    ctl->mode = SourceControl::Mode::Throw;
    CaptureThread w(nullptr, fake_factory(ctl));
    Recorder rec(w);
    w.configure(std::nullopt, 64, 48, 60);
    w.start_capture();
    QTRY_VERIFY(rec.count("Erreur : câble débranché") >= 2);
    QCOMPARE(ctl->open_count(), size_t(1));

    ctl->set_mode(SourceControl::Mode::Frames);
    QTRY_VERIFY(w.latest().id > 0);
    QVERIFY(rec.status().contains("Mode démo · 64×48"));
    w.stop();
}

void TestCaptureThread::a_card_that_does_not_open_is_tried_again_quietly_once_a_second()
{
    ManualClock clock(100.0);
    auto ctl = std::make_shared<SourceControl>();
    ctl->opened = false;
    CaptureThread w(nullptr, fake_factory(ctl), clock.clock());
    Recorder rec(w);
    w.configure(3, 1920, 1080, 60, "YUY2", "MSMF");
    w.start_capture();
    const QStringList failed {"Ouverture de la carte…", "Aucun signal vidéo : carte introuvable"};
    QTRY_COMPARE(rec.status(), failed);
    // Not before a second of the clock, however long the wait in real time.
    clock.advance(0.99);
    QTest::qWait(200);
    QCOMPARE(ctl->open_count(), size_t(1));
    QCOMPARE(ctl->reads.load(), 0);
    clock.advance(0.02);
    QTRY_COMPARE(ctl->open_count(), size_t(2));
    QCOMPARE(ctl->opens.back(), ctl->opens.front());
    clock.advance(1.0);
    QTRY_COMPARE(ctl->open_count(), size_t(3));
    // Each try that fails is silent: the line keeps telling that the card is not there.
    QCOMPARE(rec.status(), failed);
    QCOMPARE(w.latest().id, int64_t(0));

    // Plugged in: the next try opens it and its first frame is announced.
    {
        std::lock_guard g(ctl->m);
        ctl->opened = true;
    }
    clock.advance(1.0);
    QTRY_VERIFY(w.latest().id > 0);
    QTRY_COMPARE(rec.status(), failed + QStringList {"Signal OK · 64×48"});
    QCOMPARE(ctl->open_count(), size_t(4));

    // A different configuration still opens at once, and says so.
    w.configure(3, 1280, 720, 60, "YUY2", "MSMF");
    QTRY_COMPARE(ctl->open_count(), size_t(5));
    QTRY_COMPARE(rec.count("Ouverture de la carte…"), 2);
    w.stop();
}

void TestCaptureThread::a_lost_card_is_reopened_once_a_second_until_it_delivers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("told");
    QTest::newRow("reads fail") << int(SourceControl::Mode::Fail)
                                << "Aucun signal vidéo : signal perdu";
    QTest::newRow("reads throw") << int(SourceControl::Mode::Throw) << "Erreur : câble débranché";
}

void TestCaptureThread::a_lost_card_is_reopened_once_a_second_until_it_delivers()
{
    QFETCH(int, mode);
    QFETCH(QString, told);
    ManualClock clock(100.0);
    auto ctl = std::make_shared<SourceControl>();
    CaptureThread w(nullptr, fake_factory(ctl), clock.clock());
    Recorder rec(w);
    w.configure(1, 1920, 1080, 60, "YUY2", "DSHOW", "Carte");
    w.start_capture();
    QTRY_COMPARE(rec.count("Signal OK · 64×48"), 1);

    // The card opens every time but gives nothing, for good.
    ctl->set_mode(SourceControl::Mode(mode));
    int reads = ctl->reads;
    QTRY_VERIFY(ctl->reads > reads + 5);
    QCOMPARE(ctl->open_count(), size_t(1));
    // Times the clock holds exactly, so that "a second later" is not a rounding away.
    clock.advance(2.25);
    QTRY_COMPARE(ctl->open_count(), size_t(2));
    QVERIFY(rec.count(told) >= 1);
    for (size_t n = 3; n <= 5; ++n) {
        clock.advance(0.5);
        reads = ctl->reads;
        QTRY_VERIFY(ctl->reads > reads + 5); // the reopened card is read between the tries
        QCOMPARE(ctl->open_count(), n - 1);
        clock.advance(0.5);
        QTRY_COMPARE(ctl->open_count(), n);
    }
    QCOMPARE(rec.count("Ouverture de la carte…"), 1);
    QCOMPARE(rec.count("Aucun signal vidéo : signal perdu"),
             mode == int(SourceControl::Mode::Fail) ? 1 : 0);

    // It delivers again: announced once, and no more reopening.
    ctl->set_mode(SourceControl::Mode::Frames);
    QTRY_COMPARE(rec.count("Signal OK · 64×48"), 2);
    const int64_t id = w.latest().id;
    clock.advance(1.5);
    QTRY_VERIFY(w.latest().id > id + 5);
    QCOMPARE(ctl->open_count(), size_t(5));
    w.stop();
}

void TestCaptureThread::stop_returns_with_a_blocked_read_and_nothing_aborts()
{
    auto ctl = std::make_shared<SourceControl>();
    ctl->mode = SourceControl::Mode::Block;
    auto *owner = new QObject;
    auto *w = new CaptureThread(owner, fake_factory(ctl));
    w->configure(std::nullopt, 64, 48, 60);
    w->start_capture();
    QTRY_COMPARE(ctl->blocked.load(), 1);

    // stop() comes back although the read never returns (a stop that waited for the loop would
    // hang here), and lets the worker go.
    w->stop();
    QVERIFY(w->isRunning());
    QVERIFY(!w->parent());
    QCOMPARE(CaptureThread::abandoned_count(), 1);
    // The owner goes away as the window does at exit; a running QThread destroyed with it would
    // abort the process here.
    delete owner;

    ctl->release_block();
    QTRY_VERIFY(w->isFinished());
    delete w;
}

void TestCaptureThread::every_stored_frame_is_announced_once()
{
    auto ctl = std::make_shared<SourceControl>();
    CaptureThread w(nullptr, fake_factory(ctl));
    Recorder rec(w);
    w.configure(std::nullopt, 64, 48, 60);
    w.start_capture();
    QTRY_VERIFY(w.latest().id >= 20);

    // Failed reads store nothing and announce nothing.
    ctl->set_mode(SourceControl::Mode::Fail);
    const int reads = ctl->reads;
    QTRY_VERIFY(ctl->reads > reads + 5);
    const int64_t stored = w.latest().id;
    const int later = ctl->reads;
    QTRY_VERIFY(ctl->reads > later + 5);
    w.stop();

    // Each publication finds its own frame in the mailbox, already stored: ids 1, 2, 3, … with
    // none missing and none repeated.
    const std::vector<int64_t> ids = rec.published();
    QCOMPARE(int64_t(ids.size()), stored);
    for (size_t i = 0; i < ids.size(); ++i)
        QCOMPARE(ids[i], int64_t(i + 1));
}

QTEST_GUILESS_MAIN(TestCaptureThread)
#include "test_capture_thread.moc"
