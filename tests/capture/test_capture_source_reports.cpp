// What a device source tells the worker beyond its frames: the driver's time of each frame, a
// device gone for good, an input without signal, the mode it granted, a new picture size, and
// the colour choices handed to it without reopening.
#include "capture/capture_thread.h"
#include "support/manual_clock.h"
#include "support/statuses.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// A device source whose reports the test sets at any time; every opening is recorded.
struct Control
{
    std::mutex m;
    int width = 64, height = 48;
    bool fail = false; // reads give nothing
    bool gone = false; // ...and say the device is gone
    bool no_signal = false; // ...and say the input has no signal
    std::optional<double> stamp;
    std::optional<VideoMode> granted;
    std::vector<CaptureConfig> opens;
    std::vector<std::pair<std::string, std::string>> colours; // set_colours calls
    int reads = 0;

    template<typename F> void with(F f)
    {
        std::lock_guard g(m);
        f();
    }
    template<typename T> T get(T Control::*field)
    {
        std::lock_guard g(m);
        return this->*field;
    }
};

class ReportingSource : public FrameSource
{
public:
    explicit ReportingSource(std::shared_ptr<Control> c) : _c(std::move(c)) { }

    bool read(CardFrame &out) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard g(_c->m);
        ++_c->reads;
        if (_c->fail || _c->gone || _c->no_signal)
            return false;
        out = Frame(_c->height, _c->width, CV_8UC3, cv::Scalar::all(5));
        return true;
    }
    std::optional<VideoMode> granted() const override
    {
        std::lock_guard g(_c->m);
        return _c->granted;
    }
    std::optional<double> frame_time() const override
    {
        std::lock_guard g(_c->m);
        return _c->stamp;
    }
    bool gone() const override
    {
        std::lock_guard g(_c->m);
        return _c->gone;
    }
    bool no_signal() const override
    {
        std::lock_guard g(_c->m);
        return _c->no_signal;
    }
    void set_colours(const std::string &matrix, const std::string &range) override
    {
        std::lock_guard g(_c->m);
        _c->colours.emplace_back(matrix, range);
    }

private:
    std::shared_ptr<Control> _c;
};

SourceFactory factory(const std::shared_ptr<Control> &c)
{
    return [c](const CaptureConfig &cfg) -> std::unique_ptr<FrameSource> {
        c->with([&] { c->opens.push_back(cfg); });
        return std::make_unique<ReportingSource>(c);
    };
}

// The worker's `granted` texts, straight from its thread.
class GrantedTexts
{
public:
    explicit GrantedTexts(CaptureThread &w)
    {
        QObject::connect(
            &w, &CaptureThread::granted, &w,
            [this](const QString &s) {
                std::lock_guard g(_m);
                _all << s;
            },
            Qt::DirectConnection);
    }
    QStringList all() const
    {
        std::lock_guard g(_m);
        QStringList copy;
        for (const QString &s : _all)
            copy.append(s);
        return copy;
    }

private:
    mutable std::mutex _m;
    QStringList _all;
};

} // namespace

class TestCaptureSourceReports : public QObject
{
    Q_OBJECT

private slots:
    void the_mailbox_holds_the_driver_time_when_the_source_gives_it();
    void a_device_gone_is_lost_at_once_and_opened_again();
    void an_input_without_signal_is_lost_at_once_and_left_to_its_source();
    void what_was_granted_follows_each_announcement();
    void a_new_picture_size_is_announced();
    void a_change_of_colours_alone_reaches_the_open_source();
};

void TestCaptureSourceReports::the_mailbox_holds_the_driver_time_when_the_source_gives_it()
{
    ManualClock clock(100.0);
    auto c = std::make_shared<Control>();
    c->stamp = 99.97; // captured 30 ms before it was read
    CaptureThread w(nullptr, factory(c), clock.clock());
    w.configure(0, 64, 48, 60, "YUY2");
    w.start_capture();
    QTRY_VERIFY(w.latest().id > 0);
    QCOMPARE(w.latest().t, 99.97);

    // A source that stops telling: the arrival time, as for any source.
    c->with([&] { c->stamp.reset(); });
    clock.set(101.0);
    QTRY_COMPARE(w.latest().t, 101.0);
    w.stop();
}

void TestCaptureSourceReports::a_device_gone_is_lost_at_once_and_opened_again()
{
    ManualClock clock(100.0);
    auto c = std::make_shared<Control>();
    CaptureThread w(nullptr, factory(c), clock.clock());
    Statuses st(w);
    w.configure(2, 64, 48, 60, "YUY2", "DSHOW", "Carte");
    w.start_capture();
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 64×48")), 1);

    // Reads that merely fail are no loss before 2 s of the clock...
    c->with([&] { c->fail = true; });
    int reads = c->get(&Control::reads);
    QTRY_VERIFY(c->get(&Control::reads) > reads + 10);
    QCOMPARE(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 0);
    // ...but a device gone is, with the clock standing still, and it is opened again at once.
    c->with([&] { c->gone = true; });
    QTRY_COMPARE(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 1);
    QTRY_COMPARE(c->get(&Control::opens).size(), size_t(2));
    // Once said, it is not said again while the new source is gone too.
    reads = c->get(&Control::reads);
    QTRY_VERIFY(c->get(&Control::reads) > reads + 10);
    QCOMPARE(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 1);
    QCOMPARE(c->get(&Control::opens).size(), size_t(2));

    c->with([&] { c->gone = c->fail = false; });
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 64×48")), 2);
    QCOMPARE(st.count(QStringLiteral("Ouverture de la carte…")), 1);
    w.stop();
}

void TestCaptureSourceReports::an_input_without_signal_is_lost_at_once_and_left_to_its_source()
{
    ManualClock clock(100.0);
    auto c = std::make_shared<Control>();
    CaptureThread w(nullptr, factory(c), clock.clock());
    Statuses st(w);
    w.configure(2, 64, 48, 60, "YUY2", "DSHOW", "Carte HDMI");
    w.start_capture();
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 64×48")), 1);

    // The HDMI source unplugged: said with the clock standing still...
    c->with([&] { c->no_signal = true; });
    QTRY_COMPARE(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 1);
    // ...and however long it lasts, the card is not opened again: it watches its input itself.
    for (int i = 0; i < 5; ++i) {
        clock.advance(1.0);
        const int reads = c->get(&Control::reads);
        QTRY_VERIFY(c->get(&Control::reads) > reads + 5);
    }
    QCOMPARE(c->get(&Control::opens).size(), size_t(1));
    QCOMPARE(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 1);

    // Plugged back: the same source gives frames, announced as after any loss.
    c->with([&] { c->no_signal = false; });
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 64×48")), 2);
    QCOMPARE(c->get(&Control::opens).size(), size_t(1));
    w.stop();
}

void TestCaptureSourceReports::what_was_granted_follows_each_announcement()
{
    ManualClock clock(100.0);
    auto c = std::make_shared<Control>();
    c->width = 1280;
    c->height = 720;
    c->granted = VideoMode {"YUY2", 1280, 720, 30};
    CaptureThread w(nullptr, factory(c), clock.clock());
    Statuses st(w);
    GrantedTexts granted(w);
    // Each is sent after the announcement it goes with.
    std::atomic<bool> after_announcement {true};
    QObject::connect(
        &w, &CaptureThread::granted, &w,
        [&] {
            if (!st.all().constLast().startsWith(QStringLiteral("Signal OK")))
                after_announcement = false;
        },
        Qt::DirectConnection);
    w.configure(0, 1920, 1080, 60, "MJPG");
    w.start_capture();
    const QString text = QStringLiteral(
        "Accordé : YUY2 · 1280×720 · 30 fps (demandé : MJPG · 1920×1080 · 60 fps)");
    QTRY_COMPARE(granted.all(), QStringList {text});

    // After a loss the card is announced again, and what it granted with it.
    c->with([&] { c->fail = true; });
    clock.advance(2.5);
    QTRY_COMPARE(st.count(QStringLiteral("Aucun signal vidéo : signal perdu")), 1);
    c->with([&] { c->fail = false; });
    QTRY_COMPARE(granted.all(), (QStringList {text, text}));

    // The mode asked for: an empty text, which clears what the line told.
    c->with([&] {
        c->width = 1920;
        c->height = 1080;
        c->granted = VideoMode {"MJPG", 1920, 1080, 60};
    });
    w.configure(0, 1920, 1080, 60, "MJPG", "MSMF");
    QTRY_COMPARE(granted.all(), (QStringList {text, text, QString()}));
    // A source that cannot tell: empty as well.
    c->with([&] { c->granted.reset(); });
    w.configure(0, 1920, 1080, 60, "MJPG", "DSHOW");
    QTRY_COMPARE(granted.all().size(), 4);
    QCOMPARE(granted.all().constLast(), QString());

    // The demonstration pattern grants nothing.
    w.configure(std::nullopt, 64, 48, 60);
    QTRY_VERIFY(st.all().constLast().startsWith(QStringLiteral("Mode démo")));
    QTRY_VERIFY(w.latest().id > 0);
    const int64_t id = w.latest().id;
    QTRY_VERIFY(w.latest().id > id + 3);
    QCOMPARE(granted.all().size(), 4);
    w.stop();
    QVERIFY(after_announcement);
}

void TestCaptureSourceReports::a_new_picture_size_is_announced()
{
    auto c = std::make_shared<Control>();
    c->width = 1920;
    c->height = 1080;
    c->granted = VideoMode {"YUY2", 1920, 1080, 60};
    CaptureThread w(nullptr, factory(c));
    Statuses st(w);
    GrantedTexts granted(w);
    w.configure(0, 1920, 1080, 60, "YUY2");
    w.start_capture();
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 1920×1080")), 1);

    // An HDMI source switched to 720p: the card follows, and the line with it.
    c->with([&] {
        c->width = 1280;
        c->height = 720;
        c->granted = VideoMode {"YUY2", 1280, 720, 60};
    });
    QTRY_COMPARE(st.count(QStringLiteral("Signal OK · 1280×720")), 1);
    QTRY_COMPARE(
        granted.all(),
        (QStringList {QString(), QStringLiteral("Accordé : 1280×720 (demandé : 1920×1080)")}));
    // Told once, not at every frame of the new size.
    const int64_t id = w.latest().id;
    QTRY_VERIFY(w.latest().id > id + 5);
    QCOMPARE(st.count(QStringLiteral("Signal OK · 1280×720")), 1);
    QCOMPARE(c->get(&Control::opens).size(), size_t(1));
    w.stop();
}

void TestCaptureSourceReports::a_change_of_colours_alone_reaches_the_open_source()
{
    auto c = std::make_shared<Control>();
    CaptureThread w(nullptr, factory(c));
    Statuses st(w);
    CaptureConfig cfg;
    cfg.device_index = 1;
    cfg.codec = "YUY2";
    w.configure(cfg);
    w.start_capture();
    QTRY_VERIFY(w.latest().id > 0);
    QCOMPARE(c->get(&Control::opens).front().colour_matrix, std::string("Auto"));

    // The colours alone: no reopening, no "Ouverture", frames go on decoded the new way.
    cfg.colour_matrix = "BT.601";
    w.configure(cfg);
    QTRY_COMPARE(c->get(&Control::colours).size(), size_t(1));
    QCOMPARE(c->get(&Control::colours).front(),
             (std::pair<std::string, std::string>("BT.601", "Auto")));
    cfg.colour_range = "Complète";
    w.configure(cfg);
    QTRY_COMPARE(c->get(&Control::colours).size(), size_t(2));
    QCOMPARE(c->get(&Control::colours).back(),
             (std::pair<std::string, std::string>("BT.601", "Complète")));
    QTRY_VERIFY(w.latest().id > 0);
    QCOMPARE(c->get(&Control::opens).size(), size_t(1));
    QCOMPARE(st.count(QStringLiteral("Ouverture de la carte…")), 1);

    // Anything else reopens, and the new source is given the colours with its configuration.
    cfg.fps = 30;
    w.configure(cfg);
    QTRY_COMPARE(c->get(&Control::opens).size(), size_t(2));
    QCOMPARE(c->get(&Control::opens).back().colour_matrix, std::string("BT.601"));
    QCOMPARE(c->get(&Control::opens).back().colour_range, std::string("Complète"));
    QCOMPARE(c->get(&Control::colours).size(), size_t(2));
    QTRY_COMPARE(st.count(QStringLiteral("Ouverture de la carte…")), 2);
    w.stop();
}

QTEST_GUILESS_MAIN(TestCaptureSourceReports)
#include "test_capture_source_reports.moc"
