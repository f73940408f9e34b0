// Streams whose audio server fails under them. The test runs a JACK server of its own (dummy
// driver, a private name), since it stops and kills it; the library joins it through
// JACK_DEFAULT_SERVER, which is read once, when the library initialises.
#include "audio/audio_devices.h"
#include "audio/audio_library.h"
#include "audio/audio_pipe.h"
#include "tone_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <portaudio.h>

#include <csignal>
#include <optional>
#include <string>

// Far beyond the pipe's own bound, far below a hang.
constexpr qint64 RETURNS_MS = 3000;

class TestAudioFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stalled_server_is_let_go();
    void killed_server_is_let_go();

private:
    bool start_server();
    void signal_server(int sig);
    // Starts the pipe on the server's device and waits until the tone comes back through it.
    void start_with_sound(AudioPipe &pipe, ToneClient &tone);

    QString _name;
    QProcess _server;
    std::optional<int> _device;
};

bool TestAudioFaults::start_server()
{
    _server.start("jackd", {"-n", _name, "-d", "dummy", "-r", "48000", "-p", "256"});
    return _server.waitForStarted(5000)
        && QProcess::execute("jack_wait", {"-s", _name, "-w", "-t", "10"}) == 0;
}

void TestAudioFaults::signal_server(int sig)
{
    QVERIFY(_server.state() == QProcess::Running);
    QCOMPARE(::kill(static_cast<pid_t>(_server.processId()), sig), 0);
}

void TestAudioFaults::initTestCase()
{
    if (QStandardPaths::findExecutable("jackd").isEmpty()
        || QStandardPaths::findExecutable("jack_wait").isEmpty())
        QSKIP("jackd is not installed: no audio server to fail");
    _name = QString("orlavo-kill-%1").arg(QCoreApplication::applicationPid());
    _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _server.setStandardOutputFile(QProcess::nullDevice());
    QVERIFY2(start_server(), "the private JACK server did not start");
    qputenv("JACK_DEFAULT_SERVER", _name.toUtf8());

    QCOMPARE(audio_library_init(), int(paNoError));
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    QVERIFY2(jack >= 0, "PortAudio did not join the private JACK server");
    for (const Device &d : list_audio_devices().inputs)
        if (Pa_GetDeviceInfo(d.index)->hostApi == jack)
            _device = d.index;
    QVERIFY(_device);
}

void TestAudioFaults::cleanupTestCase()
{
    // A killed JACK server leaves its entry in JACK's registry, which holds only a few servers
    // per user; a server started under the same name takes the entry over and, ended with
    // SIGTERM, frees it.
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

void TestAudioFaults::start_with_sound(AudioPipe &pipe, ToneClient &tone)
{
    pipe.start(*_device, *_device);
    QVERIFY(pipe.running());
    QVERIFY2(tone.wire("PortAudio"), "the pipe's stream has no JACK ports");
    QTRY_VERIFY2_WITH_TIMEOUT(near(pipe.level, TONE_RMS), qPrintable(QString::number(pipe.level)),
                              5000);
    QCOMPARE(pipe.failure(), std::nullopt);
}

void TestAudioFaults::stalled_server_is_let_go()
{
    const std::string stalled = std::string(AUDIO_STREAM_STOPPED) + " : " + AUDIO_STREAM_STALLED;
    ToneClient tone;
    QVERIFY(tone.open());
    AudioPipe pipe;
    start_with_sound(pipe, tone);
    const int abandoned = audio_library_abandoned_streams();

    // A frozen server: the stream still claims to run, but no callback comes.
    signal_server(SIGSTOP);
    QTRY_COMPARE_WITH_TIMEOUT(pipe.failure(), std::optional(stalled), 5000);
    QElapsedTimer timer;
    timer.start();
    pipe.stop();
    const qint64 stop_ms = timer.elapsed();
    qInfo("stop with a frozen server: %lld ms", static_cast<long long>(stop_ms));
    QVERIFY2(stop_ms < RETURNS_MS, qPrintable(QString::number(stop_ms)));
    QVERIFY(!pipe.running());
    QCOMPARE(pipe.failure(), std::nullopt);
    QCOMPARE(audio_library_abandoned_streams(), abandoned + 1);

    // Thawed, the server calls the abandoned stream again, which ends at once without reaching
    // the pipe (its level stays where the stop left it); a new stream plays.
    pipe.level = -1.0;
    signal_server(SIGCONT);
    QTest::qWait(300);
    QCOMPARE(pipe.level.load(), -1.0);
    // The server drops the tone client, frozen with it, so a new one listens.
    ToneClient fresh;
    QVERIFY(fresh.open());
    start_with_sound(pipe, fresh);
    pipe.stop();
    QCOMPARE(audio_library_abandoned_streams(), abandoned + 1);
}

void TestAudioFaults::killed_server_is_let_go()
{
    const std::string lost = std::string(AUDIO_STREAM_STOPPED) + " : " + AUDIO_STREAM_LOST;
    AudioPipe pipe;
    {
        ToneClient tone;
        QVERIFY(tone.open());
        start_with_sound(pipe, tone);
        signal_server(SIGKILL);
        QVERIFY(_server.waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(pipe.failure(), std::optional(lost), 5000);
        // The tone client dies with the server and is closed here.
    }
    // Still reported on later polls: a dead stream does not come back.
    QCOMPARE(pipe.failure(), std::optional(lost));

    QElapsedTimer timer;
    timer.start();
    pipe.stop();
    const qint64 stop_ms = timer.elapsed();
    qInfo("stop with a killed server: %lld ms", static_cast<long long>(stop_ms));
    QVERIFY2(stop_ms < RETURNS_MS, qPrintable(QString::number(stop_ms)));
    QVERIFY(!pipe.running());

    // With the server gone a start fails, at once and with a reason, without opening anything
    // through the JACK host's dead client (which can crash inside libjack).
    timer.restart();
    QString reason;
    try {
        pipe.start(*_device, *_device);
    } catch (const AudioError &e) {
        reason = QString::fromUtf8(e.what());
    }
    QCOMPARE(reason, QString::fromUtf8(AUDIO_JACK_LOST));
    QVERIFY(timer.elapsed() < RETURNS_MS);
    QVERIFY(!pipe.running());

    QVERIFY2(start_server(), "the private JACK server did not start again");
    ToneClient tone;
    QVERIFY(tone.open());
    timer.restart();
    try {
        pipe.start(*_device, *_device);
    } catch (const AudioError &e) {
        qInfo("start on the restarted server: %s", e.what());
    }
    QVERIFY(timer.elapsed() < RETURNS_MS);
    // PortAudio's JACK host keeps the JACK client it opened when it initialised, dead with the
    // old server, and cannot be initialised again while the dead stream stays open (closing it
    // would block, see AudioPipe): sound comes back with the next start of the program.
    QEXPECT_FAIL("", "PortAudio's JACK host does not rejoin a restarted server", Abort);
    QVERIFY(pipe.running() && tone.wire("PortAudio"));
    QTRY_VERIFY_WITH_TIMEOUT(near(pipe.level, TONE_RMS), 5000);
}

QTEST_GUILESS_MAIN(TestAudioFaults)
#include "test_audio_faults.moc"
