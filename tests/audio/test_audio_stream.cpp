// A real stream on a real audio server: a JACK server with its dummy driver, started by
// scripts/test under a private name (ORLAVO_TEST_JACK_SERVER), which only this test joins. The
// dummy driver's capture ports are silent, so a JACK client of the test's own plays a tone into the
// pipe's input ports and listens to its output ports.
#include "audio/audio_devices.h"
#include "audio/audio_library.h"
#include "audio/audio_pipe.h"

#include <QStandardPaths>
#include <QTest>

#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// 750 Hz is 64 samples at 48 kHz: any 256 consecutive samples hold four whole periods, so a
// block's RMS is exactly amplitude / √2 whatever its phase.
constexpr float TONE_AMPLITUDE = 0.5f;
constexpr double TONE_HZ = 750.0;
const double TONE_RMS = TONE_AMPLITUDE / std::sqrt(2.0);

// The test's JACK client: a tone on its output port, the peak of its last period on its input.
class ToneClient
{
public:
    bool open()
    {
        jack_status_t status;
        _client = jack_client_open("orlavo-tone", JackNoStartServer, &status);
        if (!_client)
            return false;
        _out = jack_port_register(_client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        _in = jack_port_register(_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        _rate = jack_get_sample_rate(_client);
        jack_set_process_callback(_client, &ToneClient::process, this);
        return _out && _in && jack_activate(_client) == 0;
    }
    ~ToneClient()
    {
        if (_client)
            jack_client_close(_client);
    }

    // Connects the tone to every input port of `client`, and its first output port (the left
    // channel: JACK would sum both) to our input; false when the client has no such ports.
    bool wire(const std::string &client)
    {
        int ins = 0;
        for (const std::string &p : ports(client, JackPortIsInput))
            ins += jack_connect(_client, jack_port_name(_out), p.c_str()) == 0;
        const std::vector<std::string> outs = ports(client, JackPortIsOutput);
        return ins > 0 && !outs.empty()
            && jack_connect(_client, outs.front().c_str(), jack_port_name(_in)) == 0;
    }

    std::vector<std::string> ports(const std::string &client, unsigned long flags)
    {
        std::vector<std::string> names;
        const std::string pattern = "^" + client + ":";
        const char **found
            = jack_get_ports(_client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
        for (const char **p = found; p && *p; ++p)
            names.emplace_back(*p);
        jack_free(found);
        return names;
    }

    float heard() const { return _heard.load(); }

    // The longest run of wholly silent periods heard since the last call to forget_gaps(),
    // counted once sound has come back after it; 0 while none has ended.
    int longest_gap() const { return _longest_gap.load(); }
    // Done by the JACK thread in its next period: wait for gaps_forgotten().
    void forget_gaps() { _forget.store(true); }
    bool gaps_forgotten() const { return !_forget.load(); }

private:
    static int process(jack_nframes_t frames, void *self)
    {
        auto *t = static_cast<ToneClient *>(self);
        auto *out = static_cast<float *>(jack_port_get_buffer(t->_out, frames));
        const auto *in = static_cast<const float *>(jack_port_get_buffer(t->_in, frames));
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = TONE_AMPLITUDE
                * static_cast<float>(
                         std::sin(2.0 * std::numbers::pi * TONE_HZ * t->_n++ / t->_rate));
            peak = std::max(peak, std::abs(in[i]));
        }
        t->_heard.store(peak);
        if (t->_forget.exchange(false)) {
            t->_gap = 0;
            t->_longest_gap.store(0);
        }
        if (peak == 0.0f) {
            ++t->_gap;
        } else {
            t->_longest_gap.store(std::max(t->_longest_gap.load(), t->_gap));
            t->_gap = 0;
        }
        return 0;
    }

    jack_client_t *_client = nullptr;
    jack_port_t *_out = nullptr;
    jack_port_t *_in = nullptr;
    double _rate = 48000.0;
    long long _n = 0;
    std::atomic<float> _heard {0.0f};
    int _gap = 0; // silent periods in a row, JACK thread only
    std::atomic<int> _longest_gap {0};
    std::atomic<bool> _forget {false};
};

bool near(double value, double want)
{
    return std::abs(value - want) < 0.01;
}

} // namespace

class TestAudioStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void users_pipewire_latency_is_kept();
    void passes_sound_through_a_jack_server();
    void nonexistent_device_gives_a_readable_error();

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
    const std::string want
        = std::string("Impossible d'ouvrir le flux audio : ") + Pa_GetErrorText(paInvalidDevice);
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

QTEST_GUILESS_MAIN(TestAudioStream)
#include "test_audio_stream.moc"
