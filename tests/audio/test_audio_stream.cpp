// A real stream on a real audio server: a JACK server with its dummy driver, started by
// scripts/test under a private name (ORLAVO_TEST_JACK_SERVER), which only this test joins. The
// dummy driver's capture ports are silent, so a JACK client of the test's own (tone_client.h) plays
// a tone into the pipe's input ports and listens to its output ports.
#include "audio/audio_devices.h"
#include "audio/audio_library.h"
#include "audio/audio_pipe.h"

#include "tone_client.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

class TestAudioStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void users_pipewire_latency_is_kept();
    void passes_sound_through_a_jack_server();
    void nonexistent_device_gives_a_readable_error();
    void hundred_start_stop_cycles();

private:
    std::optional<int> _jack_device;
};

void TestAudioStream::initTestCase()
{
    if (QStandardPaths::findExecutable("jackd").isEmpty())
        QSKIP("jackd is not installed: no audio server to stream on");
    const QByteArray server = qgetenv("ORLAVO_TEST_JACK_SERVER");
    QVERIFY2(!server.isEmpty(),
             "ORLAVO_TEST_JACK_SERVER is not set: scripts/test starts the private JACK server");
    // Before the audio library starts, so that its JACK host and the tone client both join it.
    qputenv("JACK_DEFAULT_SERVER", server);

    QCOMPARE(audio_library_init(), int(paNoError));
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    QVERIFY2(jack >= 0, qPrintable("PortAudio found no JACK server named " + server));

    // The JACK host API's stereo device, found among what the pipe's own listing gives.
    const AudioDeviceLists lists = list_audio_devices();
    for (const Device &d : lists.inputs) {
        const bool duplex = std::find_if(lists.outputs.begin(), lists.outputs.end(),
                                         [&](const Device &o) { return o.index == d.index; })
            != lists.outputs.end();
        if (duplex && Pa_GetDeviceInfo(d.index)->hostApi == jack)
            _jack_device = d.index;
    }
    QVERIFY2(_jack_device, "the JACK host API lists no stereo full-duplex device");
}

void TestAudioStream::users_pipewire_latency_is_kept()
{
    // Set for this test by its ctest registration, before the library was initialised.
    QCOMPARE(qgetenv("PIPEWIRE_LATENCY"), QByteArray("1024/48000"));
}

void TestAudioStream::passes_sound_through_a_jack_server()
{
    ToneClient tone;
    QVERIFY(tone.open());

    AudioPipe pipe;
    for (int round = 0; round < 2; ++round) {
        // The second round restarts on the same devices.
        pipe.start(*_jack_device, *_jack_device);
        QVERIFY(pipe.running());
        QVERIFY(!pipe.exclusive);
        QVERIFY2(tone.wire("PortAudio"), "the pipe's stream has no JACK ports");

        QTRY_VERIFY2_WITH_TIMEOUT(near(pipe.level, TONE_RMS),
                                  qPrintable(QString::number(pipe.level)), 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(near(tone.heard(), TONE_AMPLITUDE),
                                  qPrintable(QString::number(tone.heard())), 5000);

        pipe.volume = 0.5;
        QTRY_VERIFY_WITH_TIMEOUT(near(pipe.level, TONE_RMS / 2), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(near(tone.heard(), TONE_AMPLITUDE / 2), 5000);

        pipe.muted = true;
        QTRY_COMPARE_WITH_TIMEOUT(pipe.level.load(), 0.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(tone.heard(), 0.0f, 5000);

        pipe.muted = false;
        pipe.volume = 1.0;
        QTRY_VERIFY_WITH_TIMEOUT(near(pipe.level, TONE_RMS), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(near(tone.heard(), TONE_AMPLITUDE), 5000);

        // Raising the delay to 300 ms silences the output until the line holds it: 57 periods
        // of 256 frames, fewer only if the tone client itself missed periods.
        tone.forget_gaps();
        QTRY_VERIFY_WITH_TIMEOUT(tone.gaps_forgotten(), 5000);
        pipe.delay_ms = 300;
        QTRY_VERIFY_WITH_TIMEOUT(tone.longest_gap() > 0, 5000);
        QVERIFY2(tone.longest_gap() >= 50, qPrintable(QString::number(tone.longest_gap())));
        QTRY_VERIFY_WITH_TIMEOUT(near(pipe.level, TONE_RMS), 5000);
        pipe.delay_ms = 0;

        pipe.stop();
        QVERIFY(!pipe.running());
        QVERIFY(tone.ports("PortAudio", JackPortIsInput).empty());
    }
}

void TestAudioStream::nonexistent_device_gives_a_readable_error()
{
    const int nowhere = Pa_GetDeviceCount() + 7;
    // In French, without the library's English name of the same fault.
    const std::string want
        = "Impossible d'ouvrir le flux audio : le périphérique audio n'existe pas ou plus";
    const std::vector<std::pair<std::optional<int>, std::optional<int>>> cases {
        {nowhere, _jack_device}, {_jack_device, nowhere}, {-5, -5}};
    AudioPipe pipe;
    for (const auto &[in, out] : cases) {
        // Started first, so that the failed start is seen leaving the pipe stopped.
        pipe.start(*_jack_device, *_jack_device);
        try {
            pipe.start(in, out);
            QFAIL("a nonexistent device opened");
        } catch (const AudioError &e) {
            QCOMPARE(std::string(e.what()), want);
        }
        QVERIFY(!pipe.running());
    }
}

void TestAudioStream::hundred_start_stop_cycles()
{
    ToneClient tone;
    QVERIFY(tone.open());
    const int abandoned = audio_library_abandoned_streams();
    AudioPipe pipe;
    qint64 slowest_stop_ms = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        pipe.start(*_jack_device, *_jack_device);
        QVERIFY(pipe.running());
        // Half the cycles stop as soon as the start returns, the other half once sound flows,
        // so that stops land both before the first callback and in the middle of the flow.
        if (cycle % 2) {
            QVERIFY(tone.wire("PortAudio"));
            QTRY_VERIFY_WITH_TIMEOUT(near(pipe.level, TONE_RMS), 5000);
            QCOMPARE(pipe.failure(), std::nullopt);
        }
        QElapsedTimer timer;
        timer.start();
        pipe.stop();
        slowest_stop_ms = std::max(slowest_stop_ms, timer.elapsed());
        QVERIFY(!pipe.running());
        // A live stream ends on the finished notice and is closed, so its ports go away;
        // an abandoned one would keep them.
        QVERIFY2(tone.ports("PortAudio", JackPortIsInput).empty(),
                 qPrintable(QString("cycle %1").arg(cycle)));
        QCOMPARE(audio_library_abandoned_streams(), abandoned);
    }
    qInfo("slowest of 100 stops: %lld ms", static_cast<long long>(slowest_stop_ms));
}

QTEST_GUILESS_MAIN(TestAudioStream)
#include "test_audio_stream.moc"
