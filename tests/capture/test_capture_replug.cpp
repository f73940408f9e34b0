// The capture worker against a machine whose cards come and go: a folder stands in for /dev
// (the worker finds its card by name through the real listing), and a card's descriptor dies
// with its unplugging, as a USB device's does, even if it comes back under the same number.
#include "capture/capture_thread.h"
#include "support/fake_nodes.h"
#include "support/manual_clock.h"
#include "support/statuses.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Machine
{
public:
    FakeNodes nodes;
    std::atomic<int> reads {0};
    std::atomic<int> listings {0};
    std::atomic<int> stalled {0}; // openings waiting in the driver right now

    void plug(int n, const std::string &name)
    {
        {
            std::lock_guard g(_m);
            ++_plugged[n];
        }
        nodes.plug(n, name);
    }
    void unplug(int n)
    {
        {
            std::lock_guard g(_m);
            ++_plugged[n];
        }
        nodes.unplug(n);
    }
    // Openings wait in the driver until let go.
    void stall_openings(bool on)
    {
        std::lock_guard g(_m);
        _stall = on;
        _cv.notify_all();
    }
    std::vector<int> opened()
    {
        std::lock_guard g(_m);
        return _opened;
    }

    VideoLister lister()
    {
        return [this, inner = nodes.lister()] {
            ++listings;
            return inner();
        };
    }
    SourceFactory factory()
    {
        return [this](const CaptureConfig &c) -> std::unique_ptr<FrameSource> {
            std::unique_lock l(_m);
            ++stalled;
            _cv.wait(l, [this] { return !_stall; });
            --stalled;
            _opened.push_back(*c.device_index);
            const bool there = bool(FakeNodes::probe(nodes.path().toStdString() + "/video"
                                                     + std::to_string(*c.device_index)));
            return std::make_unique<Card>(this, *c.device_index,
                                          there ? _plugged[*c.device_index] : -1);
        };
    }

private:
    // Reads deliver while the node it was opened on has not been unplugged since.
    class Card : public FrameSource
    {
    public:
        Card(Machine *m, int n, int plug) : _m(m), _n(n), _plug(plug) { }
        bool read(CardFrame &out) override
        {
            ++_m->reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard g(_m->_m);
            if (_m->_plugged[_n] != _plug)
                return false;
            out = Frame(48, 64, CV_8UC3, cv::Scalar::all(_n));
            return true;
        }
        bool is_opened() const override { return _plug >= 0; }

    private:
        Machine *_m;
        int _n;
        int _plug;
    };

    std::mutex _m;
    std::condition_variable _cv;
    std::map<int, int> _plugged; // node number → how many times it was plugged or unplugged
    std::vector<int> _opened;
    bool _stall = false;
};

bool let_read(const std::atomic<int> &reads, int n)
{
    const int from = reads.load();
    return QTest::qWaitFor([&] { return reads.load() >= from + n; }, 5000);
}

const QString OK = QStringLiteral("Signal OK · 64×48");
const QString LOST = QStringLiteral("Aucun signal vidéo : signal perdu");
const QString OPENING = QStringLiteral("Ouverture de la carte…");

} // namespace

class TestCaptureReplug : public QObject
{
    Q_OBJECT

private slots:
    void an_unplugged_card_is_reopened_where_it_comes_back_data();
    void an_unplugged_card_is_reopened_where_it_comes_back();
    void a_card_absent_at_the_start_opens_when_plugged_in();
    void a_flapping_card_is_followed_without_noise();
    void a_try_stuck_in_the_driver_holds_up_no_configuration();
};

void TestCaptureReplug::an_unplugged_card_is_reopened_where_it_comes_back_data()
{
    QTest::addColumn<int>("back_at");
    QTest::addColumn<bool>("taken"); // another card takes the old number meanwhile
    QTest::addColumn<bool>("early"); // back before the loss is told
    QTest::newRow("same number") << 2 << false << false;
    QTest::newRow("another number") << 3 << false << false;
    QTest::newRow("its number taken by another card") << 4 << true << false;
    QTest::newRow("back before the loss is told") << 3 << false << true;
}

void TestCaptureReplug::an_unplugged_card_is_reopened_where_it_comes_back()
{
    QFETCH(int, back_at);
    QFETCH(bool, taken);
    QFETCH(bool, early);
    ManualClock clock(100.0);
    Machine m;
    m.plug(0, "Webcam");
    m.plug(2, "Carte");
    CaptureThread w(nullptr, m.factory(), clock.clock(), m.lister());
    Statuses st(w);
    w.configure(2, 1920, 1080, 60, "YUY2", "DSHOW", "Carte");
    w.start_capture();
    QTRY_COMPARE(st.count(OK), 1);

    m.unplug(2);
    if (taken)
        m.plug(2, "Autre");
    if (early)
        m.plug(back_at, "Carte");
    QVERIFY(let_read(m.reads, 5));
    QCOMPARE(st.count(LOST), 0);
    const int64_t before = w.latest().id;
    clock.advance(2.25);
    QTRY_COMPARE(st.count(LOST), 1);
    if (!early) {
        // Tried at the loss and each second after, finding it nowhere: nothing else is opened
        // in its place, not even another card at its old number.
        QTRY_VERIFY(m.listings >= 2);
        clock.advance(1.0);
        QTRY_VERIFY(m.listings >= 3);
        QCOMPARE(m.opened(), std::vector<int> {2});
        m.plug(back_at, "Carte");
        clock.advance(1.0);
    }
    QTRY_COMPARE(st.count(OK), 2);
    QTRY_VERIFY(w.latest().id > before);
    QCOMPARE(m.opened(), (std::vector<int> {2, back_at}));
    QCOMPARE(w.latest().frame.bgr().at<cv::Vec3b>(0, 0)[0], uchar(back_at));
    QCOMPARE(st.all(), (QStringList {OPENING, OK, LOST, OK}));
    w.stop();
}

void TestCaptureReplug::a_card_absent_at_the_start_opens_when_plugged_in()
{
    ManualClock clock(100.0);
    Machine m;
    m.plug(0, "Webcam");
    CaptureThread w(nullptr, m.factory(), clock.clock(), m.lister());
    Statuses st(w);
    // Chosen at number 1, where the webcam will be by the time it is plugged in.
    w.configure(1, 1920, 1080, 60, "YUY2", "DSHOW", "Carte");
    w.start_capture();
    const QStringList absent {OPENING, QStringLiteral("Aucun signal vidéo : carte introuvable")};
    QTRY_COMPARE(st.all(), absent);
    m.unplug(0);
    m.plug(1, "Webcam");
    clock.advance(1.0);
    QTRY_VERIFY(m.listings >= 2);
    m.plug(5, "Carte");
    clock.advance(1.0);
    QTRY_COMPARE(st.all(), absent + QStringList {OK});
    QCOMPARE(m.opened(), std::vector<int> {5});
    w.stop();
}

void TestCaptureReplug::a_flapping_card_is_followed_without_noise()
{
    ManualClock clock(100.0);
    Machine m;
    m.plug(2, "Carte");
    CaptureThread w(nullptr, m.factory(), clock.clock(), m.lister());
    Statuses st(w);
    w.configure(2, 1920, 1080, 60, "YUY2", "DSHOW", "Carte");
    w.start_capture();
    QTRY_COMPARE(st.count(OK), 1);

    // Off the bus and back every few seconds, under alternating numbers.
    int at = 2;
    QStringList told {OPENING, OK};
    for (int i = 0; i < 6; ++i) {
        m.unplug(at);
        QVERIFY(let_read(m.reads, 3));
        clock.advance(2.25);
        told << LOST;
        QTRY_COMPARE(st.all(), told);
        // While it is away the worker waits: no reading and no listing but once a second.
        const int listings = m.listings;
        QTest::qWait(150);
        QCOMPARE(m.listings.load(), listings);
        at = at == 2 ? 3 : 2;
        m.plug(at, "Carte");
        clock.advance(1.0);
        told << OK;
        QTRY_COMPARE(st.all(), told);
    }
    // One quiet opening per return, every one where the card was.
    const std::vector<int> opened = m.opened();
    QCOMPARE(opened.size(), size_t(7));
    for (size_t i = 0; i < opened.size(); ++i)
        QCOMPARE(opened[i], i % 2 ? 3 : 2);
    w.stop();
}

void TestCaptureReplug::a_try_stuck_in_the_driver_holds_up_no_configuration()
{
    ManualClock clock(100.0);
    Machine m;
    m.plug(2, "Carte");
    CaptureThread w(nullptr, m.factory(), clock.clock(), m.lister());
    Statuses st(w);
    w.configure(2, 1920, 1080, 60, "YUY2", "DSHOW", "Carte");
    w.start_capture();
    QTRY_COMPARE(st.count(OK), 1);
    m.unplug(2);
    m.stall_openings(true);
    m.plug(2, "Carte");
    clock.advance(2.25);
    QTRY_COMPARE(m.stalled.load(), 1);

    // The window's calls go through while the worker waits in the driver, and the choice made
    // meanwhile is opened, and told, once the driver answers.
    w.configure(2, 1280, 720, 30, "MJPG", "DSHOW", "Carte");
    QVERIFY(w.latest().frame.empty());
    QCOMPARE(st.count(OPENING), 1);
    m.stall_openings(false);
    QTRY_COMPARE(st.count(OPENING), 2);
    QTRY_COMPARE(st.count(OK), 2);
    QCOMPARE(m.opened(), (std::vector<int> {2, 2, 2}));
    w.stop();
    QVERIFY(w.isFinished());
}

QTEST_GUILESS_MAIN(TestCaptureReplug)
#include "test_capture_replug.moc"
