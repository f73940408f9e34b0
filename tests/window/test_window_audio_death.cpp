// A sound server that freezes or dies under the viewer, on a private JACK dummy server of this
// test's own (it is stopped and killed, so no other test may share it): the window opens and
// closes in time whatever the server does, the panel says why sound stopped or that it opens,
// the picture goes on, and a device change returns at once.
#include "audio/audio_pipe.h"
#include "audio/audio_worker.h"
#include "support/window_rig.h"
#include "ui/glass_combo.h"
#include "window/status_line.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class TestWindowAudioDeath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void a_frozen_server_holds_up_nothing();
    void a_dead_server_is_reported_and_let_go();

private:
    bool start_server();
    void signal_server(int sig);

    QString _name;
    QProcess _server;
};

bool TestWindowAudioDeath::start_server()
{
    _server.start("jackd", {"-n", _name, "-d", "dummy", "-r", "48000", "-p", "256"});
    return _server.waitForStarted(5000)
        && QProcess::execute("jack_wait", {"-s", _name, "-w", "-t", "10"}) == 0;
}

void TestWindowAudioDeath::signal_server(int sig)
{
    QVERIFY(_server.state() == QProcess::Running);
    QCOMPARE(::kill(static_cast<pid_t>(_server.processId()), sig), 0);
}

void TestWindowAudioDeath::initTestCase()
{
    if (QStandardPaths::findExecutable("jackd").isEmpty()
        || QStandardPaths::findExecutable("jack_wait").isEmpty())
        QSKIP("jackd is not installed: no audio server to lose");
    _name = QString("orlavo-wdeath-%1").arg(QCoreApplication::applicationPid());
    _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _server.setStandardOutputFile(QProcess::nullDevice());
    QVERIFY2(start_server(), "the private JACK server did not start");
    // Before the audio library starts, so that the window's default devices are this server's.
    qputenv("JACK_DEFAULT_SERVER", _name.toUtf8());
}

void TestWindowAudioDeath::cleanupTestCase()
{
    // A killed server keeps its place in JACK's small registry of servers; one started under
    // the same name and ended with SIGTERM gives it back.
    if (_name.isEmpty())
        return;
    if (_server.state() == QProcess::NotRunning && !start_server())
        return;
    ::kill(static_cast<pid_t>(_server.processId()), SIGCONT);
    _server.terminate();
    if (!_server.waitForFinished(5000)) {
        _server.kill();
        _server.waitForFinished(5000);
    }
}

void TestWindowAudioDeath::a_frozen_server_holds_up_nothing()
{
    const QString opening = QStringLiteral("Ouverture du son…");
    // Frozen before the window exists: the audio library's start joins the server and waits.
    signal_server(SIGSTOP);
    WindowRig r;
    // The input chosen at an earlier run: the JACK server's device.
    QSettings saved(r.settings_path(), QSettings::IniFormat);
    saved.setValue(QStringLiteral("audio_in"), QStringLiteral("system"));
    saved.sync();
    MainWindowDeps deps = r.deps();
    deps.audio_devices = std::nullopt; // listed by the library, as in the program
    QElapsedTimer t;
    t.start();
    MainWindow &w = r.open(std::move(deps));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const qint64 shown_ms = t.elapsed();
    qInfo("window shown %lld ms after construction began, server frozen",
          static_cast<long long>(shown_ms));
    QVERIFY2(shown_ms < 2000, qPrintable(QString::number(shown_ms)));
    // The saved input stands in its list, chosen, until the library lists its devices.
    QCOMPARE(w.cb_in->count(), 2);
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("system"));
    QCOMPARE(w.cb_out->count(), 1);
    QCOMPARE(w.audio_mode->text(), opening);
    QVERIFY(w.audio_msg->isHidden());
    // The picture comes meanwhile.
    r.show_frame();
    QVERIFY(!w._last_raw.empty());

    // Thawed, the lists fill in and the sound starts without anything asked.
    signal_server(SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(w.cb_out->count() > 1, 10000);
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("system"));
    QVERIFY(w.cb_in->currentData().toInt() >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.audio_mode->text(), QStringLiteral("Audio en mode partagé"), 10000);

    // Frozen while the stream runs: said within a few seconds.
    signal_server(SIGSTOP);
    QTRY_VERIFY_WITH_TIMEOUT(!w.audio_msg->isHidden(), 5000);
    QCOMPARE(w.audio_msg->text(),
             audio_failed_lines(QString::fromUtf8(AUDIO_STREAM_STOPPED) + QStringLiteral(" : ")
                                + QString::fromUtf8(AUDIO_STREAM_STALLED))
                 .warning);

    // A change of device returns at once, and says the sound opens, while the worker lets the
    // dead stream go and waits on the server for the new one.
    t.restart();
    w.cb_out->setCurrentIndex(1);
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(w.audio_mode->text(), opening);
    QVERIFY(w.audio_msg->isHidden());
    QTest::qWait(1000);
    QCOMPARE(w.audio_mode->text(), opening);

    // Closing with the worker held by the server is bounded; the worker is left behind, and
    // ends by itself once the server answers.
    t.restart();
    w.close();
    const qint64 close_ms = t.elapsed();
    qInfo("close with the server frozen: %lld ms", static_cast<long long>(close_ms));
    QVERIFY2(close_ms < 3500, qPrintable(QString::number(close_ms)));
    QCOMPARE(AudioWorker::stuck_threads(), 1);
    r.w.reset();
    signal_server(SIGCONT);
    QTRY_COMPARE_WITH_TIMEOUT(AudioWorker::stuck_threads(), 0, 10000);
}

void TestWindowAudioDeath::a_dead_server_is_reported_and_let_go()
{
    WindowRig r;
    AudioDeviceLists sound = list_audio_devices();
    MainWindow &w = r.open(r.deps({}, sound));
    QTRY_COMPARE(w.audio_mode->text(), QStringLiteral("Audio en mode partagé"));
    w._ui_tick();
    QVERIFY2(w.audio_msg->isHidden(), qPrintable(w.audio_msg->text()));

    QCOMPARE(::kill(static_cast<pid_t>(_server.processId()), SIGKILL), 0);
    _server.waitForFinished(5000);
    // The UI tick notices within a few of its turns.
    QTRY_VERIFY_WITH_TIMEOUT((w._ui_tick(), !w.audio_msg->isHidden()), 3000);
    QVERIFY2(w.audio_msg->text().startsWith(QStringLiteral("Audio indisponible\u00A0: ")),
             qPrintable(w.audio_msg->text()));
    QVERIFY(w.audio_mode->text().isEmpty());

    // The picture is not held up by the sound.
    r.show_frame();
    QVERIFY(!w._last_raw.empty());

    // Another device, and then closing, return at once instead of waiting on the dead stream.
    QElapsedTimer t;
    t.start();
    w.cb_out->setCurrentIndex(w.cb_out->count() > 1 ? 1 : 0);
    w._apply_audio();
    QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));
    // Refused at once: the library's JACK host is left with a dead client.
    QTRY_COMPARE(w.audio_msg->text(),
                 audio_failed_lines(QString::fromUtf8(AUDIO_JACK_LOST)).warning);
    t.restart();
    w.close();
    QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
}

QTEST_MAIN(TestWindowAudioDeath)
#include "test_window_audio_death.moc"
