// A sound server that dies under the running viewer, on a private JACK dummy server of this
// test's own (it is killed, so no other test may share it): the panel says why sound stopped,
// the picture goes on, a device change returns at once and closing is prompt.
#include "audio/audio_pipe.h"
#include "support/window_rig.h"
#include "ui/glass_combo.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class TestWindowAudioDeath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void a_dead_server_is_reported_and_let_go();

private:
    bool start_server();

    QString _name;
    QProcess _server;
};

bool TestWindowAudioDeath::start_server()
{
    _server.start("jackd", {"-n", _name, "-d", "dummy", "-r", "48000", "-p", "256"});
    return _server.waitForStarted(5000)
        && QProcess::execute("jack_wait", {"-s", _name, "-w", "-t", "10"}) == 0;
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
    _server.terminate();
    if (!_server.waitForFinished(5000)) {
        _server.kill();
        _server.waitForFinished(5000);
    }
}

void TestWindowAudioDeath::a_dead_server_is_reported_and_let_go()
{
    WindowRig r;
    AudioDeviceLists sound = list_audio_devices();
    MainWindow &w = r.open(r.deps({}, sound));
    QVERIFY2(w.audio->running(), qPrintable(w.audio_msg->text()));
    w._ui_tick();
    QVERIFY(w.audio_msg->isHidden());

    QCOMPARE(::kill(static_cast<pid_t>(_server.processId()), SIGKILL), 0);
    _server.waitForFinished(5000);
    // The UI tick notices within a few of its turns.
    QTRY_VERIFY_WITH_TIMEOUT((w._ui_tick(), !w.audio_msg->isHidden()), 3000);
    QVERIFY2(w.audio_msg->text().startsWith(QStringLiteral("Audio indisponible : ")),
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
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!w.audio_msg->isHidden());
    t.restart();
    w.close();
    QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
}

QTEST_MAIN(TestWindowAudioDeath)
#include "test_window_audio_death.moc"
