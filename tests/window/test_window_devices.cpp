// The panel's card list following the machine: a reading keeps the choice by its name, shows a
// chosen card that went as absent, reopens nothing that runs and saves nothing; the list is read
// again when the panel opens, when a node comes or goes, and when the card is lost or back; and
// the worker reopens the chosen card where it came back.
#include "capture/video_device_watcher.h"
#include "support/fake_nodes.h"
#include "support/window_rig.h"
#include "ui/glass_combo.h"
#include "video/video_view.h"
#include "window/card_choices.h"
#include "window/main_window.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

Q_DECLARE_METATYPE(DeviceList)
Q_DECLARE_METATYPE(QList<DeviceList>)

namespace {

const DeviceList START {{0, "Webcam"}, {2, "Carte"}};

// The machine's cards as a test sets them, listed from any thread.
struct Cards
{
    std::mutex m;
    DeviceList now;

    void set(DeviceList l)
    {
        std::lock_guard g(m);
        now = std::move(l);
    }
};

VideoLister lister_of(const std::shared_ptr<Cards> &cards)
{
    return [cards] {
        std::lock_guard g(cards->m);
        return std::optional<DeviceList>(cards->now);
    };
}

QStringList labels(const QComboBox &c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

// What the settings file on disk holds under `key`, read through a copy (settings objects on one
// path share unsaved changes in memory).
QString saved(const QString &path, const QString &key)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    if (!QFile::copy(path, copy))
        return QStringLiteral("<none>");
    return QSettings(copy, QSettings::IniFormat).value(key).toString();
}

} // namespace

class TestWindowDevices : public QObject
{
    Q_OBJECT

private slots:
    void a_reading_keeps_the_choice_by_name_data();
    void a_reading_keeps_the_choice_by_name();
    void a_reading_reopens_nothing_and_saves_nothing();
    void an_absent_card_is_saved_by_its_own_name();
    void a_card_missing_at_start_stays_chosen();
    void an_open_list_is_closed_when_its_items_change();
    void the_list_is_read_again_when_the_panel_opens();
    void a_node_event_reads_the_list_again();
    void a_lost_card_is_reopened_where_it_came_back();
};

void TestWindowDevices::a_reading_keeps_the_choice_by_name_data()
{
    QTest::addColumn<int>("chosen"); // entry of the starting list
    QTest::addColumn<QList<DeviceList>>("readings");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index"); // the chosen entry's data, -1 for the pattern
    QTest::newRow("the same cards")
        << 1 << QList<DeviceList> {START} << QStringList {"Webcam", "Carte", "Mode démo"} << 1 << 2;
    QTest::newRow("moved to another number")
        << 1 << QList<DeviceList> {{{0, "Webcam"}, {3, "Carte"}}}
        << QStringList {"Webcam", "Carte", "Mode démo"} << 1 << 3;
    QTest::newRow("a card plugged in before it")
        << 1 << QList<DeviceList> {{{0, "Webcam"}, {1, "Micro-cam"}, {2, "Carte"}}}
        << QStringList {"Webcam", "Micro-cam", "Carte", "Mode démo"} << 2 << 2;
    QTest::newRow("gone: kept, absent")
        << 1 << QList<DeviceList> {{{0, "Webcam"}}}
        << QStringList {"Webcam", "Carte (absente)", "Mode démo"} << 1 << 2;
    QTest::newRow("gone, its number taken")
        << 1 << QList<DeviceList> {{{0, "Webcam"}, {2, "Autre"}}}
        << QStringList {"Webcam", "Autre", "Carte (absente)", "Mode démo"} << 2 << 2;
    QTest::newRow("gone and back under another number")
        << 1 << QList<DeviceList> {{{0, "Webcam"}}, {{0, "Webcam"}, {4, "Carte"}}}
        << QStringList {"Webcam", "Carte", "Mode démo"} << 1 << 4;
    QTest::newRow("nothing left") << 1 << QList<DeviceList> {{}}
                                  << QStringList {"Carte (absente)", "Mode démo"} << 0 << 2;
    QTest::newRow("the pattern stays the pattern")
        << 2 << QList<DeviceList> {{{1, "Carte"}}} << QStringList {"Carte", "Mode démo"} << 1 << -1;
    QTest::newRow("another card's going is no concern")
        << 0 << QList<DeviceList> {{{0, "Webcam"}}} << QStringList {"Webcam", "Mode démo"} << 0
        << 0;
    QTest::newRow("a card plugged in later joins the list")
        << 0 << QList<DeviceList> {{{0, "Webcam"}, {2, "Carte"}, {5, "Nouvelle"}}}
        << QStringList {"Webcam", "Carte", "Nouvelle", "Mode démo"} << 0 << 0;
}

void TestWindowDevices::a_reading_keeps_the_choice_by_name()
{
    QFETCH(int, chosen);
    QFETCH(QList<DeviceList>, readings);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    QFETCH(int, index);
    WindowRig r;
    MainWindow &w = r.open(r.deps(START));
    w.cb_device->setCurrentIndex(chosen);
    for (const DeviceList &l : readings)
        w._on_video_devices(l);
    QCOMPARE(labels(*w.cb_device), shown);
    QCOMPARE(w.cb_device->currentIndex(), current);
    QCOMPARE(w.capture_choice().device_index, index < 0 ? std::nullopt : std::optional<int>(index));
    // The worker is handed the card's own name, never the label.
    QCOMPARE(w.capture_choice().device_name,
             START.size() > size_t(chosen) ? START[size_t(chosen)].name : std::string());
}

void TestWindowDevices::a_reading_reopens_nothing_and_saves_nothing()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(START));
    QTRY_COMPARE(r.ctl->open_count(), size_t(1));
    w.cb_device->setCurrentIndex(1);
    w._save_timer.stop();
    w._save_settings();
    QTRY_COMPARE(r.ctl->open_count(), size_t(2));
    QTRY_VERIFY(w.status_text().startsWith(QStringLiteral("Ouverture")));
    r.show_frame();
    w.view->set_veil(0.0);
    const QByteArray file = [&] {
        QFile f(r.settings_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!file.isEmpty());

    // The card moves, goes, comes back: the list follows, the running capture and its picture
    // stay as they are, and nothing is written.
    for (const DeviceList &l :
         {DeviceList {{0, "Webcam"}, {3, "Carte"}}, DeviceList {{0, "Webcam"}}, START}) {
        w._on_video_devices(l);
        QVERIFY(!w._save_timer.isActive());
        QVERIFY(!w._last_raw.empty());
        QCOMPARE(w._await_t, std::nullopt);
        QCOMPARE(w.view->veil_tween().target(), 0.0);
    }
    QTest::qWait(50);
    QCOMPARE(r.ctl->open_count(), size_t(2));
    QVERIFY(!w._save_timer.isActive());
    QFile f(r.settings_path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), file);
}

void TestWindowDevices::an_absent_card_is_saved_by_its_own_name()
{
    WindowRig r;
    {
        MainWindow &w = r.open(r.deps(START));
        w.cb_device->setCurrentIndex(1);
        w._on_video_devices({{0, "Webcam"}});
        QCOMPARE(w.cb_device->currentText(), QStringLiteral("Carte (absente)"));
        w._save_settings();
        QCOMPARE(saved(r.settings_path(), QStringLiteral("device")), QStringLiteral("Carte"));
        w.capture->stop();
    }
    // The next start, with the card there under another number, finds it by that name.
    MainWindow &again = r.open(r.deps({{0, "Webcam"}, {6, "Carte"}}));
    QCOMPARE(again.cb_device->currentText(), QStringLiteral("Carte"));
    QCOMPARE(again.capture_choice().device_index, std::optional<int>(6));
}

void TestWindowDevices::a_card_missing_at_start_stays_chosen()
{
    WindowRig r;
    {
        MainWindow &w = r.open(r.deps(START));
        w.cb_device->setCurrentIndex(1);
        w._save_settings();
        w.capture->stop();
    }
    // A start without the card, nothing touched: it stays the choice, shown absent, and the
    // file keeps its name.
    auto cards = std::make_shared<Cards>();
    cards->set({{0, "Webcam"}});
    const size_t opened = r.ctl->open_count();
    {
        MainWindowDeps d = r.deps({{0, "Webcam"}});
        d.video_lister = lister_of(cards);
        MainWindow &w = r.open(std::move(d));
        QCOMPARE(labels(*w.cb_device), (QStringList {"Webcam", "Carte (absente)", "Mode démo"}));
        QCOMPARE(w.cb_device->currentText(), QStringLiteral("Carte (absente)"));
        QTRY_COMPARE(w.status_text(), QStringLiteral("Aucun signal vidéo : carte introuvable"));
        QCOMPARE(r.ctl->open_count(), opened);
        w._save_settings();
        QCOMPARE(saved(r.settings_path(), QStringLiteral("device")), QStringLiteral("Carte"));

        // Plugged in during the run: opened by itself, and the list shows it there.
        cards->set({{0, "Webcam"}, {4, "Carte"}});
        r.clock.advance(1.0);
        QTRY_COMPARE(r.ctl->open_count(), opened + 1);
        QCOMPARE(r.ctl->opens.back().device_index, std::optional<int>(4));
        w._on_video_devices(cards->now);
        QCOMPARE(w.cb_device->currentText(), QStringLiteral("Carte"));
        w.capture->stop();
    }
    // And the start after that, with the card there, opens it.
    MainWindow &again = r.open(r.deps({{0, "Webcam"}, {4, "Carte"}}));
    QCOMPARE(again.cb_device->currentText(), QStringLiteral("Carte"));
    QCOMPARE(again.capture_choice().device_index, std::optional<int>(4));
}

void TestWindowDevices::an_open_list_is_closed_when_its_items_change()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(START));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cb_device->_open_menu();
    QPointer<GlassPopup> popup = w.cb_device->popup_widget();
    QVERIFY(popup && popup->isVisible());
    // A reading that changes nothing leaves the open list alone.
    w._on_video_devices(START);
    QVERIFY(popup && popup->isVisible());
    // One that changes the items closes it: its rows would pick other cards.
    w._on_video_devices({{0, "Webcam"}, {1, "Nouvelle"}, {2, "Carte"}});
    QVERIFY(!popup || !popup->isVisible());
    QCOMPARE(w.cb_device->currentText(), QStringLiteral("Webcam"));
}

void TestWindowDevices::the_list_is_read_again_when_the_panel_opens()
{
    WindowRig r;
    auto cards = std::make_shared<Cards>();
    cards->set(START);
    MainWindowDeps d = r.deps(START);
    d.video_lister = lister_of(cards);
    MainWindow &w = r.open(std::move(d));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    cards->set({{0, "Webcam"}, {2, "Carte"}, {7, "Nouvelle"}});
    QTest::qWait(50);
    QCOMPARE(w.cb_device->count(), 3); // nobody asked yet
    w.toggle_panel();
    QTRY_COMPARE(labels(*w.cb_device), (QStringList {"Webcam", "Carte", "Nouvelle", "Mode démo"}));
    // Closing it reads nothing.
    cards->set(START);
    w.toggle_panel();
    QTest::qWait(50);
    QCOMPARE(w.cb_device->count(), 4);
}

void TestWindowDevices::a_node_event_reads_the_list_again()
{
#ifndef _WIN32
    WindowRig r;
    FakeNodes dev;
    dev.plug(0, "Webcam");
    MainWindowDeps d = r.deps({{0, "Webcam"}});
    d.video_lister = dev.lister();
    d.video_folder = dev.path();
    MainWindow &w = r.open(std::move(d));
    QVERIFY(w._video_watch->watching());
    // Plugged in after the start: in the list once the node has settled, without a click.
    dev.plug(3, "Carte");
    QTest::qWait(200);
    r.clock.advance(VideoDeviceWatcher::SETTLE_S);
    QTRY_COMPARE(labels(*w.cb_device), (QStringList {"Webcam", "Carte", "Mode démo"}));
    QCOMPARE(w.cb_device->currentIndex(), 0);
#endif
}

void TestWindowDevices::a_lost_card_is_reopened_where_it_came_back()
{
    WindowRig r;
    auto cards = std::make_shared<Cards>();
    cards->set(START);
    MainWindowDeps d = r.deps(START);
    d.video_lister = lister_of(cards);
    MainWindow &w = r.open(std::move(d));
    QTRY_COMPARE(r.ctl->open_count(), size_t(1));
    w.cb_device->setCurrentIndex(1);
    w._save_timer.stop(); // the user's choice; what follows must start no save of its own
    QTRY_COMPARE(r.ctl->open_count(), size_t(2));
    r.show_frame();
    QTRY_VERIFY(w.status_text().startsWith(QStringLiteral("Signal OK")));

    // Off the bus: lost after two seconds, and the list, read again, shows it absent.
    cards->set({{0, "Webcam"}});
    r.clock.advance(2.25);
    QTRY_COMPARE(w.status_text(), QStringLiteral("Aucun signal vidéo : signal perdu"));
    QTRY_COMPARE(w.cb_device->currentText(), QStringLiteral("Carte (absente)"));
    QVERIFY(w._last_raw.empty());

    // Tried at the loss and found nowhere: nothing was opened in its place.
    QCOMPARE(r.ctl->open_count(), size_t(2));

    // Back under another number: the worker opens it there by itself within a second, the
    // line says so at its first frame, and the list shows it there.
    cards->set({{0, "Webcam"}, {5, "Carte"}});
    r.clock.advance(1.0);
    QTRY_COMPARE(r.ctl->open_count(), size_t(3));
    QCOMPARE(r.ctl->opens.back().device_index, std::optional<int>(5));
    QCOMPARE(r.ctl->opens.back().device_name, std::string("Carte"));
    r.show_frame();
    QTRY_VERIFY(w.status_text().startsWith(QStringLiteral("Signal OK")));
    QTRY_COMPARE(w.cb_device->currentText(), QStringLiteral("Carte"));
    QCOMPARE(w.capture_choice().device_index, std::optional<int>(5));
    QVERIFY(!w._last_raw.empty());
    QVERIFY(!w._save_timer.isActive());
}

QTEST_MAIN(TestWindowDevices)
#include "test_window_devices.moc"
