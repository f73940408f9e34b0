// The first run in the window: the logo intro over everything at start, released by the
// capture's first answer; the onboarding after it until a source is saved; the legal notice
// from the panel.
#include "intro/onboarding.h"
#include "intro/source_page.h"
#include "intro/splash_overlay.h"
#include "legal/legal_overlay.h"
#include "support/window_rig.h"
#include "ui/glass_button.h"
#include "ui/glass_combo.h"
#include "ui/glass_info_button.h"
#include "ui/glass_panel.h"
#include "ui/no_signal_screen.h"
#include "ui/toast.h"
#include "video/video_view.h"

#include <QSettings>
#include <QStackedWidget>
#include <QTest>

namespace {

const DeviceList CARDS {{3, "Cam A"}, {5, "Cam B"}};
const AudioDeviceLists SOUND {{{900, "Micro"}, {901, "Ligne"}}, {}};

// The settings file as it stands on disk, read through a copy: objects on one path share what
// they hold, which would hide a missing write.
QString saved(const QString &path, const QString &key)
{
    const QString copy = path + QStringLiteral(".copy");
    QFile::remove(copy);
    QFile::copy(path, copy);
    return QSettings(copy, QSettings::IniFormat).value(key).toString();
}

// A first run and a later one.
void onboarded_rows()
{
    QTest::addColumn<bool>("onboarded");
    QTest::newRow("first run") << false;
    QTest::newRow("later runs") << true;
}

// The window with its intro, on a first run or, with `onboarded`, a later one.
MainWindow &open_with_intro(WindowRig &r, bool onboarded)
{
    if (onboarded) {
        QSettings s(r.settings_path(), QSettings::IniFormat);
        s.setValue(QStringLiteral("onboarded"), true);
    }
    return r.open(r.deps(), true);
}

} // namespace

class TestWindowIntro : public QObject
{
    Q_OBJECT

private slots:
    void overlays_stack_above_the_panel();
    void intro_plays_from_the_start_and_waits_for_an_answer_data();
    void intro_plays_from_the_start_and_waits_for_an_answer();
    void the_first_frame_releases_the_intro();
    void onboarding_follows_the_intro_only_on_a_first_run_data();
    void onboarding_follows_the_intro_only_on_a_first_run();
    void onboarding_comes_under_the_leaving_intro_data();
    void onboarding_comes_under_the_leaving_intro();
    void the_source_page_offers_the_sound_read_later();
    void select_data_data();
    void select_data();
    void saving_the_source_page_makes_it_the_panels_choice();
    void closing_the_shortcut_page_drops_the_blur();
    void info_button_opens_the_notice_and_escape_closes_it_first();
};

void TestWindowIntro::overlays_stack_above_the_panel()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(), true);
    // Later siblings lie above earlier ones.
    const QObjectList order = w.view->children();
    const QList<QObject *> expected {w.nosignal, w.glass, w.toast, w.onboard, w.legal, w.splash};
    int last = -1;
    for (QObject *o : expected) {
        const int at = order.indexOf(o);
        QVERIFY(at > last);
        last = at;
    }
    for (QWidget *o : std::initializer_list<QWidget *> {w.onboard, w.legal, w.splash})
        QCOMPARE(o->geometry(), w.view->rect());
    w.resize(500, 300);
    QCOMPARE(w.splash->geometry(), w.view->rect());
    QCOMPARE(w.legal->geometry(), w.view->rect());
}

void TestWindowIntro::intro_plays_from_the_start_and_waits_for_an_answer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("released");
    QTest::newRow("opening") << "Ouverture de la carte…" << false;
    QTest::newRow("pattern") << "Mode démo · 1920×1080" << true;
    QTest::newRow("signal") << "Signal OK · 1280×720" << true;
    QTest::newRow("no card") << "Aucun signal vidéo : carte introuvable" << true;
    QTest::newRow("error") << "Erreur : câble débranché" << true;
}

void TestWindowIntro::intro_plays_from_the_start_and_waits_for_an_answer()
{
    QFETCH(QString, text);
    QFETCH(bool, released);
    WindowRig r;
    MainWindow &w = r.open(r.deps(), true);
    QVERIFY(!w.splash->isHidden());
    QVERIFY(!w.splash->ready());
    w._on_status(text);
    QCOMPARE(w.splash->ready(), released);

    // The panel cannot be opened over it; M still acts.
    w.show();
    w.toggle_panel();
    QVERIFY(!w.panel_open);
}

void TestWindowIntro::the_first_frame_releases_the_intro()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(), true);
    // Only the pump may tell here, not the worker's word on the source.
    QObject::disconnect(w.capture, &CaptureThread::status, &w, nullptr);
    r.next_frame();
    QVERIFY(!w.splash->ready());
    w._tick();
    QVERIFY(w.splash->ready());
}

void TestWindowIntro::onboarding_follows_the_intro_only_on_a_first_run_data()
{
    onboarded_rows();
}

void TestWindowIntro::onboarding_follows_the_intro_only_on_a_first_run()
{
    QFETCH(bool, onboarded);
    WindowRig r;
    MainWindow &w = open_with_intro(r, onboarded);
    QCOMPARE(w.onboarded, onboarded);
    QVERIFY(w.onboard->isHidden());
    emit w.splash->finished();
    QCOMPARE(w.onboard->isHidden(), onboarded);
    QCOMPARE(w._needs_blur, !onboarded);
}

void TestWindowIntro::onboarding_comes_under_the_leaving_intro_data()
{
    onboarded_rows();
}

// On a first run the pages are there as soon as the intro begins to leave, beneath it, so that
// its black gives way to them and not to the sharp video; its end does not start them again.
void TestWindowIntro::onboarding_comes_under_the_leaving_intro()
{
    QFETCH(bool, onboarded);
    WindowRig r;
    MainWindow &w = open_with_intro(r, onboarded);
    emit w.splash->outro_began();
    QCOMPARE(w.onboard->isHidden(), onboarded);
    QCOMPARE(w._needs_blur, !onboarded);
    const QObjectList order = w.view->children();
    QVERIFY(order.indexOf(w.splash) > order.indexOf(w.onboard));
    if (onboarded)
        return;
    auto *source = w.onboard->findChild<SourcePage *>();
    QVERIFY(source);
    w.onboard->findChild<QStackedWidget *>()->setCurrentWidget(source);
    emit w.splash->finished();
    QCOMPARE(w.onboard->findChild<QStackedWidget *>()->currentWidget(), source);
}

// The library may read the sound devices after the window has built the first-run pages: the
// source page offers them when they come, and saving it picks the one chosen there.
void TestWindowIntro::the_source_page_offers_the_sound_read_later()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(CARDS, {}), true);
    auto *source = w.onboard->findChild<SourcePage *>();
    QVERIFY(source);
    auto *audio = source->findChild<GlassCombo *>();
    QVERIFY(audio);
    QCOMPARE(audio->count(), 1);

    w._fill_audio_lists(SOUND);
    QCOMPARE(audio->count(), 3);
    QCOMPARE(audio->itemText(0), QStringLiteral("Par défaut"));
    QCOMPARE(audio->itemText(1), QStringLiteral("Micro"));
    QCOMPARE(audio->itemText(2), QStringLiteral("Ligne"));
    audio->setCurrentIndex(2);
    // A later reading keeps the choice.
    w._fill_audio_lists({{{910, "Ligne"}, {911, "Micro"}}, {}});
    QCOMPARE(audio->currentText(), QStringLiteral("Ligne"));

    emit w.splash->finished();
    source->findChild<GlassButton *>()->click();
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("Ligne"));
    QCOMPARE(w.cb_in->currentData(), QVariant(910));
}

void TestWindowIntro::select_data_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<int>("current");
    QTest::newRow("found") << 0 << QVariant(5) << 1;
    QTest::newRow("the first of two alike") << 2 << QVariant(3) << 0;
    QTest::newRow("not found") << 1 << QVariant(9) << 1;
    QTest::newRow("the empty value") << 0 << QVariant() << 2;
}

void TestWindowIntro::select_data()
{
    QFETCH(int, start);
    QFETCH(QVariant, data);
    QFETCH(int, current);
    GlassCombo c;
    c.addItem(QStringLiteral("Cam A"), 3);
    c.addItem(QStringLiteral("Cam B"), 5);
    c.addItem(QStringLiteral("Mode démo"));
    c.addItem(QStringLiteral("Cam A"), 3);
    c.setCurrentIndex(start);
    _select_data(&c, data);
    QCOMPARE(c.currentIndex(), current);
}

void TestWindowIntro::saving_the_source_page_makes_it_the_panels_choice()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(CARDS, SOUND), true);
    QTRY_COMPARE(r.ctl->open_count(), size_t(1));
    emit w.splash->finished();

    emit w.onboard->completed(QVariant(5), QVariant(901));
    QCOMPARE(w.cb_device->currentText(), QStringLiteral("Cam B"));
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("Ligne"));
    // As any choice in the panel: the capture reopens on the chosen card.
    QTRY_COMPARE(r.ctl->open_count(), size_t(2));
    QCOMPARE(r.ctl->opens.back().device_index, std::optional<int>(5));
    // Written at once, with everything else, so that a quit right after keeps it.
    QVERIFY(w.onboarded);
    QCOMPARE(saved(r.settings_path(), QStringLiteral("onboarded")), QStringLiteral("true"));
    QCOMPARE(saved(r.settings_path(), QStringLiteral("device")), QStringLiteral("Cam B"));
    QCOMPARE(saved(r.settings_path(), QStringLiteral("audio_in")), QStringLiteral("Ligne"));
    QCOMPARE(saved(r.settings_path(), QStringLiteral("volume")), QStringLiteral("100"));

    // The next start goes straight to the video.
    r.w.reset();
    MainWindow &again = r.open(r.deps(CARDS, SOUND), true);
    QVERIFY(again.onboarded);
    QCOMPARE(again.cb_device->currentText(), QStringLiteral("Cam B"));
    emit again.splash->finished();
    QVERIFY(again.onboard->isHidden());
}

void TestWindowIntro::closing_the_shortcut_page_drops_the_blur()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps(), true);
    emit w.splash->finished();
    QVERIFY(w._needs_blur);
    r.show_frame();
    QVERIFY(w.view->backdrop()); // the onboarding's background is there
    emit w.onboard->finished();
    QVERIFY(!w._needs_blur);
    w._tick();
    QVERIFY(!w.view->backdrop());
}

void TestWindowIntro::info_button_opens_the_notice_and_escape_closes_it_first()
{
    WindowRig r;
    MainWindow &w = r.open();
    w.show();
    w.toggle_panel();
    w.anim.setCurrentTime(w.anim.duration());
    w.toggle_fullscreen();
    QTest::mouseClick(w.info_button, Qt::LeftButton);
    QVERIFY(w.legal->isVisible());

    // One thing per press: the notice, then full screen, then the panel.
    w._on_escape();
    QVERIFY(!w.legal->isVisible());
    QVERIFY(w.isFullScreen());
    QVERIFY(w.panel_open);
    w._on_escape();
    QVERIFY(!w.isFullScreen());
    QVERIFY(w.panel_open);
    w._on_escape();
    QVERIFY(!w.panel_open);
}

QTEST_MAIN(TestWindowIntro)
#include "test_window_intro.moc"
