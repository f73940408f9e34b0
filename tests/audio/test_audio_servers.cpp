// The pass-through on sound servers that are not the usual one: JACK servers of the test's own
// (dummy driver, private names) at 48000 and 44100 Hz, one of them frozen (SIGSTOP) at start or
// under a running stream, and ALSA devices of ALSA's null and file plugins, declared in a private
// ~/.asoundrc, for an input and an output of different host APIs and for ALSA's own callback
// thread. Standard error is kept for the whole run: the sound libraries must write nothing on it.
#include "audio/audio_library.h"
#include "audio/audio_pipe.h"
#include "audio/audio_worker.h"
#include "tone_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <portaudio.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

// Far beyond the bounds the code keeps, far below a hang.
constexpr qint64 AT_ONCE_MS = 500;
constexpr qint64 CLOSE_MS = 3500;

// A JACK server on the dummy driver, whose output stays off the console under test.
class JackServer
{
public:
    JackServer() = default;
    JackServer(const JackServer &) = delete;
    JackServer &operator=(const JackServer &) = delete;
    ~JackServer() { end(); }

    bool start(const QString &name, int rate)
    {
        _name = name;
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start("jackd",
                       {"-n", name, "-d", "dummy", "-r", QString::number(rate), "-p", "256"});
        if (!_process.waitForStarted(5000))
            return false;
        QProcess wait;
        wait.setStandardOutputFile(QProcess::nullDevice());
        wait.setStandardErrorFile(QProcess::nullDevice());
        wait.start("jack_wait", {"-s", name, "-w", "-t", "10"});
        return wait.waitForFinished(15000) && wait.exitCode() == 0;
    }
    void signal(int sig)
    {
        if (_process.state() == QProcess::Running)
            ::kill(static_cast<pid_t>(_process.processId()), sig);
    }
    // SIGTERM frees the server's place in JACK's small registry.
    void end()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        signal(SIGCONT);
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    const QString &name() const { return _name; }
    bool running() const { return _process.state() == QProcess::Running; }

private:
    QString _name;
    QProcess _process;
};

// The library anew on `server`: its JACK host joins the server named when it initialises.
bool join(const JackServer &server)
{
    qputenv("JACK_DEFAULT_SERVER", server.name().toUtf8());
    audio_library_terminate();
    return audio_library_init() == paNoError;
}

std::optional<int> device_named(PaHostApiTypeId type, const std::string &name)
{
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo *d = Pa_GetDeviceInfo(i);
        const PaHostApiInfo *h = d ? Pa_GetHostApiInfo(d->hostApi) : nullptr;
        if (h && h->type == type && (name.empty() || name == d->name) && d->maxInputChannels >= 2
            && d->maxOutputChannels >= 2)
            return i;
    }
    return std::nullopt;
}

std::optional<int> jack_device()
{
    return device_named(paJACK, "");
}

// The JACK server's own device in a worker's listing.
std::optional<int> system_device(const std::optional<AudioDeviceLists> &lists)
{
    if (lists)
        for (const Device &d : lists->inputs)
            if (d.name == "system")
                return d.index;
    return std::nullopt;
}

const PaHostApiInfo *host(PaHostApiTypeId type)
{
    const PaHostApiIndex i = Pa_HostApiTypeIdToHostApiIndex(type);
    return i < 0 ? nullptr : Pa_GetHostApiInfo(i);
}

std::string name_of(int device)
{
    return Pa_GetDeviceInfo(device)->name;
}

// Threads of this process running under a real-time policy.
int realtime_threads()
{
    int count = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        const int policy = sched_getscheduler(std::stoi(task.path().filename().string()));
        count += policy == SCHED_FIFO || policy == SCHED_RR;
    }
    return count;
}

bool realtime_allowed()
{
    bool allowed = false;
    std::thread probe([&] {
        sched_param p {};
        p.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0;
    });
    probe.join();
    return allowed;
}

} // namespace

Q_DECLARE_METATYPE(AudioPipe *)

class TestAudioServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void server_rate_is_used_data();
    void server_rate_is_used();
    void mixed_pair_is_matched_data();
    void mixed_pair_is_matched();
    void alsa_stream_runs_in_real_time();
    void failing_alsa_device_stays_off_the_console();
    void latest_request_wins_data();
    void latest_request_wins();
    void a_stand_in_output_looks_for_the_missing_one();
    void worker_finds_a_server_started_after_it();
    void worker_never_waits_on_a_frozen_server();
    void worker_lets_a_frozen_stream_go();
    void nothing_reached_the_console();

private:
    QTemporaryDir _home;
    // JACK's registry holds only eight servers per user, and other tests run theirs meanwhile:
    // this test runs one at a time, the other rate's only for its row, before the one at 48 kHz
    // that the later tests share (started by the first that needs it).
    bool start_48k();
    void play_at(int rate);
    JackServer _at_48k;
    QString _48k_name;
    QString _other_name;
    QString _console;
    int _saved_stderr = -1;
};

void TestAudioServers::initTestCase()
{
    if (QStandardPaths::findExecutable("jackd").isEmpty()
        || QStandardPaths::findExecutable("jack_wait").isEmpty())
        QSKIP("jackd is not installed: no audio server to run");
    // Everything written on standard error from here on lands in this file.
    _console = _home.filePath("console.txt");
    const int file = ::open(qPrintable(_console), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(file >= 0);
    _saved_stderr = ::dup(STDERR_FILENO);
    QVERIFY(::dup2(file, STDERR_FILENO) >= 0);
    ::close(file);

    // ALSA reads the user's configuration when the library first initialises.
    QFile asoundrc(_home.filePath(".asoundrc"));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.orlavo_null {\n  type null\n  hint { show on description \"null\" }\n}\n"
                   "pcm.orlavo_file {\n  type file\n  slave.pcm \"null\"\n"
                   "  file \"/nonexistent/orlavo/sound.raw\"\n"
                   "  hint { show on description \"file\" }\n}\n");
    asoundrc.close();
    qputenv("HOME", _home.path().toUtf8());

    const QString pid = QString::number(QCoreApplication::applicationPid());
    _other_name = "orlavo-srv44-" + pid;
    _48k_name = "orlavo-srv48-" + pid;
}

bool TestAudioServers::start_48k()
{
    return _at_48k.running() || _at_48k.start(_48k_name, 48000);
}

void TestAudioServers::cleanupTestCase()
{
    _at_48k.end();
    if (_saved_stderr >= 0) {
        std::fflush(stderr);
        ::dup2(_saved_stderr, STDERR_FILENO);
        ::close(_saved_stderr);
    }
}

void TestAudioServers::server_rate_is_used_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("44100 Hz") << 44100;
    QTest::newRow("48000 Hz") << 48000;
}

void TestAudioServers::server_rate_is_used()
{
    QFETCH(int, rate);
    JackServer other;
    if (rate == 48000)
        QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    else
        QVERIFY2(other.start(_other_name, rate), "the JACK server at the other rate did not start");
    QVERIFY(join(rate == 48000 ? _at_48k : other));
    // One JACK server at a time in this process: the JACK client library keeps one server's
    // state for all its clients, so every client of this one is closed, whatever the outcome,
    // before the library leaves it.
    play_at(rate);
    // Before the server ends: the library's JACK host leaves it cleanly.
    audio_library_terminate();
    other.end();
}

void TestAudioServers::play_at(int rate)
{
    const std::optional<int> device = jack_device();
    QVERIFY(device);
    ToneClient tone;
    QVERIFY(tone.open());

    AudioPipe pipe;
    pipe.start(*device, *device);
    QCOMPARE(pipe.rate(), rate);
    QVERIFY(tone.wire("PortAudio"));
    QTRY_VERIFY2_WITH_TIMEOUT(near(tone.heard(), TONE_AMPLITUDE),
                              qPrintable(QString::number(tone.heard())), 5000);

    // 300 ms in frames of the server's rate: the output stays silent until the line holds the
    // delay and one block, so for as many periods of 256 frames less one (57 at 48 kHz, 52 at
    // 44.1 kHz; one less from the second trial on, since lowering the delay to 0 leaves a block
    // of lag). A period the tone client misses shortens the gap it hears, one the pipe's client
    // misses on a busy machine lengthens it: the shortest of a few is taken. Now and then, on
    // a loaded machine, the tone client hears no gap at all (its thread held off for the whole
    // silence): such a trial counts for nothing, as long as most trials hear one.
    const int target = 300 * rate / 1000;
    const int silent = (target + BLOCK + BLOCK - 1) / BLOCK - 1;
    int shortest = INT_MAX;
    int heard = 0;
    for (int trial = 0; trial < 5 && heard < 3; ++trial) {
        pipe.delay_ms = 0;
        QTRY_VERIFY_WITH_TIMEOUT(near(tone.heard(), TONE_AMPLITUDE), 5000);
        tone.forget_gaps();
        QTRY_VERIFY_WITH_TIMEOUT(tone.gaps_forgotten(), 5000);
        pipe.delay_ms = 300;
        if (!QTest::qWaitFor([&] { return tone.longest_gap() > 0; }, 3000)) {
            qInfo("%d Hz: trial %d heard no gap", rate, trial);
            continue;
        }
        shortest = std::min(shortest, tone.longest_gap());
        ++heard;
    }
    QVERIFY2(heard == 3, "the raised delay silenced the output in fewer than three trials of five");
    qInfo("%d Hz: at least %d silent periods, %d expected", rate, shortest, silent);
    QVERIFY2(shortest <= silent + 1 && shortest >= silent - 4,
             qPrintable(QString::number(shortest)));
    pipe.stop();
}

void TestAudioServers::mixed_pair_is_matched_data()
{
    // Which device each side names: "jack", "alsa" (the null device) or "" (the default), and
    // which side the pipe is expected to move, onto which host API's default device.
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("onto");
    QTest::newRow("JACK input, default output") << "jack"
                                                << ""
                                                << "output"
                                                << "jack";
    QTest::newRow("default input, JACK output") << ""
                                                << "jack"
                                                << "input"
                                                << "jack";
    QTest::newRow("ALSA input, JACK output: the input stays") << "alsa"
                                                              << "jack"
                                                              << "output"
                                                              << "alsa";
    QTest::newRow("JACK input, ALSA output: the input stays") << "jack"
                                                              << "alsa"
                                                              << "output"
                                                              << "jack";
    QTest::newRow("both on JACK") << "jack"
                                  << "jack"
                                  << ""
                                  << "";
}

void TestAudioServers::mixed_pair_is_matched()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QString, moved);
    QFETCH(QString, onto);
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    QVERIFY(join(_at_48k));
    const PaHostApiInfo *alsa = host(paALSA);
    const PaHostApiInfo *jack = host(paJACK);
    QVERIFY(alsa && jack);
    // The library's own default must be another host API's than JACK for the first rows.
    const int default_host = Pa_GetDeviceInfo(Pa_GetDefaultOutputDevice())->hostApi;
    QVERIFY2(Pa_GetHostApiInfo(default_host)->type == paALSA,
             "the ALSA null device should be the library's default");

    const auto pick = [&](const QString &side) -> std::optional<int> {
        if (side == "jack")
            return jack_device();
        if (side == "alsa")
            return device_named(paALSA, "orlavo_null");
        return std::nullopt;
    };
    const std::optional<int> in_device = pick(in);
    const std::optional<int> out_device = pick(out);
    QVERIFY(in.isEmpty() || in_device);
    QVERIFY(out.isEmpty() || out_device);

    AudioPipe pipe;
    pipe.start(in_device, out_device);
    QVERIFY(pipe.running());
    std::string want;
    if (!moved.isEmpty()) {
        const PaHostApiInfo *h = onto == "jack" ? jack : alsa;
        want = moved == "output"
            ? AUDIO_OUTPUT_MATCHED + name_of(h->defaultOutputDevice) + AUDIO_MATCHED_OUTPUT_END
            : AUDIO_INPUT_MATCHED + name_of(h->defaultInputDevice) + AUDIO_MATCHED_INPUT_END;
    }
    QCOMPARE(pipe.notice(), want);
    pipe.stop();
}

void TestAudioServers::alsa_stream_runs_in_real_time()
{
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    QVERIFY(join(_at_48k));
    const std::optional<int> null = device_named(paALSA, "orlavo_null");
    QVERIFY(null);
    const int before = realtime_threads();
    AudioPipe pipe;
    pipe.start(*null, *null);
    QCOMPARE(pipe.rate(), SAMPLE_RATE);
    // The callback runs: a stream without callbacks for a second is reported stalled.
    QTest::qWait(1500);
    QCOMPARE(pipe.failure(), std::nullopt);
    const int during = realtime_threads();
    pipe.stop();
    if (!realtime_allowed())
        QSKIP("this system allows no real-time scheduling");
    QCOMPARE(during, before + 1);
}

void TestAudioServers::failing_alsa_device_stays_off_the_console()
{
    // Writing into a folder that does not exist, the file plugin fails every block, and
    // PortAudio says so on standard error at each; nothing_reached_the_console checks it.
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    QVERIFY(join(_at_48k));
    const std::optional<int> failing = device_named(paALSA, "orlavo_file");
    QVERIFY(failing);
    AudioPipe pipe;
    try {
        pipe.start(*failing, *failing);
    } catch (const AudioError &e) {
        qInfo("the failing device did not start: %s", e.what());
    }
    QTest::qWait(300);
    pipe.stop();
}

void TestAudioServers::latest_request_wins_data()
{
    QTest::addColumn<bool>("first_opens");
    QTest::addColumn<bool>("second_opens");
    QTest::newRow("a working device, then a missing one") << true << false;
    QTest::newRow("a missing device, then a working one") << false << true;
    QTest::newRow("twice the working device") << true << true;
}

void TestAudioServers::latest_request_wins()
{
    QFETCH(bool, first_opens);
    QFETCH(bool, second_opens);
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    qputenv("JACK_DEFAULT_SERVER", _at_48k.name().toUtf8());
    auto pipe = std::make_shared<AudioPipe>();
    AudioWorker worker(pipe);
    const std::optional<int> device
        = system_device(worker.wait_for_devices(std::chrono::milliseconds(5000)));
    QVERIFY(device);
    const int missing = 9000;

    // Asked back to back: whatever the worker did with the first, only the second is answered.
    worker.start(first_opens ? *device : missing, first_opens ? *device : missing);
    worker.start(second_opens ? *device : missing, second_opens ? *device : missing);
    const AudioWorker::Phase want
        = second_opens ? AudioWorker::Phase::Playing : AudioWorker::Phase::Failed;
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, want, 5000);
    QTest::qWait(300);
    QCOMPARE(worker.report().phase, want);
    QVERIFY(worker.shutdown());
    QCOMPARE(pipe->running(), false);
}

void TestAudioServers::a_stand_in_output_looks_for_the_missing_one()
{
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    qputenv("JACK_DEFAULT_SERVER", _at_48k.name().toUtf8());
    // The machine's sound nodes, as the test has them change.
    auto marks = std::make_shared<std::atomic<int>>(0);
    auto pipe = std::make_shared<AudioPipe>();
    AudioWorker worker(pipe, {}, std::chrono::milliseconds(200),
                       [marks] { return std::to_string(marks->load()); });
    const std::optional<int> device
        = system_device(worker.wait_for_devices(std::chrono::milliseconds(5000)));
    QVERIFY(device);
    const auto has_later = [&] {
        const std::optional<AudioDeviceLists> lists = worker.devices();
        return lists
            && std::any_of(lists->outputs.begin(), lists->outputs.end(),
                           [](const Device &d) { return d.name == "orlavo_later"; });
    };
    QVERIFY(!has_later());

    // Standing in for a missing output: nothing changes on the machine, nothing is read again.
    worker.start(device, device, true);
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, AudioWorker::Phase::Playing, 5000);
    const int version = worker.devices_version();
    QTest::qWait(700);
    QCOMPARE(worker.devices_version(), version);
    QCOMPARE(worker.report().phase, AudioWorker::Phase::Playing);

    // An output comes (a device the library finds only when it starts anew) and the machine's
    // nodes change: the devices are read again and published, and the owner asks anew.
    QFile asoundrc(QDir(QString::fromLocal8Bit(qgetenv("HOME"))).filePath(".asoundrc"));
    QVERIFY(asoundrc.open(QIODevice::Append));
    asoundrc.write(
        "pcm.orlavo_later {\n  type null\n  hint { show on description \"later\" }\n}\n");
    asoundrc.close();
    marks->store(1);
    QTRY_VERIFY_WITH_TIMEOUT(worker.devices_version() > version, 5000);
    QVERIFY(has_later());
    QCOMPARE(worker.report().phase, AudioWorker::Phase::Idle);
    QVERIFY(!pipe->running());

    // The nodes change and the devices do not: the same stream plays again by itself.
    const std::optional<int> again = system_device(worker.devices());
    worker.start(again, again, true);
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, AudioWorker::Phase::Playing, 5000);
    const int now = worker.devices_version();
    marks->store(2);
    QTest::qWait(700);
    QCOMPARE(worker.devices_version(), now);
    QCOMPARE(worker.report().phase, AudioWorker::Phase::Playing);
    QVERIFY(pipe->running());

    // A stream on the devices chosen is never stopped to look, whatever the machine does.
    worker.start(again, again);
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, AudioWorker::Phase::Playing, 5000);
    QVERIFY(asoundrc.open(QIODevice::Append));
    asoundrc.write("pcm.orlavo_later2 {\n  type null\n  hint { show on description \"x\" }\n}\n");
    asoundrc.close();
    marks->store(3);
    QTest::qWait(700);
    QCOMPARE(worker.devices_version(), now);
    QCOMPARE(worker.report().phase, AudioWorker::Phase::Playing);
    QVERIFY(worker.shutdown());
}

void TestAudioServers::worker_finds_a_server_started_after_it()
{
    // No server under that name when the worker first lists the devices. Before the server
    // ends, the library leaves it.
    audio_library_terminate();
    _at_48k.end();
    qputenv("JACK_DEFAULT_SERVER", _48k_name.toUtf8());
    auto pipe = std::make_shared<AudioPipe>();
    AudioWorker worker(pipe, {}, std::chrono::milliseconds(200));
    const std::optional<AudioDeviceLists> before
        = worker.wait_for_devices(std::chrono::milliseconds(5000));
    QVERIFY(before);
    QCOMPARE(system_device(before), std::nullopt);
    QCOMPARE(worker.devices_version(), 1);
    worker.start(9000, 9000);
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, AudioWorker::Phase::Failed, 5000);
    const std::string refused = worker.report().error;

    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    QTRY_VERIFY_WITH_TIMEOUT(system_device(worker.devices()), 5000);
    const int version = worker.devices_version();
    QVERIFY(version > 1);
    // The old request's indices may stand for other devices now: the worker does not try it
    // again by itself, the owner asks anew.
    QTest::qWait(600);
    QCOMPARE(worker.report().phase, AudioWorker::Phase::Failed);
    QCOMPARE(worker.report().error, refused);

    const std::optional<int> device = system_device(worker.devices());
    worker.start(device, device);
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, AudioWorker::Phase::Playing, 5000);
    QCOMPARE(worker.report().rate, 48000);
    // A stream that plays is never torn down to read the devices again.
    QTest::qWait(600);
    QCOMPARE(worker.devices_version(), version);
    QCOMPARE(worker.report(),
             (AudioWorker::Report {AudioWorker::Phase::Playing, false, 48000, {}, pipe->notice()}));
    QVERIFY(worker.shutdown());
}

void TestAudioServers::worker_never_waits_on_a_frozen_server()
{
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    QVERIFY(join(_at_48k));
    audio_library_terminate();
    _at_48k.signal(SIGSTOP);

    // The worker initialises the library and lists the devices, which waits on the server.
    QElapsedTimer t;
    t.start();
    auto pipe = std::make_shared<AudioPipe>();
    auto worker = std::make_unique<AudioWorker>(pipe);
    QCOMPARE(worker->wait_for_devices(std::chrono::milliseconds(300)), std::nullopt);
    QCOMPARE(worker->report().phase, AudioWorker::Phase::Listing);
    worker->start(std::nullopt, std::nullopt);
    QCOMPARE(worker->report().phase, AudioWorker::Phase::Opening);
    QVERIFY2(t.elapsed() < 300 + AT_ONCE_MS, qPrintable(QString::number(t.elapsed())));

    t.restart();
    QVERIFY(!worker->shutdown(std::chrono::milliseconds(1000)));
    QVERIFY2(t.elapsed() < CLOSE_MS, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(AudioWorker::stuck_threads(), 1);
    worker.reset();
    pipe.reset();

    // Thawed, the abandoned thread finishes its listing, sees it was let go and ends.
    _at_48k.signal(SIGCONT);
    QTRY_COMPARE_WITH_TIMEOUT(AudioWorker::stuck_threads(), 0, 10000);
}

void TestAudioServers::worker_lets_a_frozen_stream_go()
{
    QVERIFY2(start_48k(), "the 48 kHz JACK server did not start");
    qputenv("JACK_DEFAULT_SERVER", _at_48k.name().toUtf8());
    ToneClient tone;
    QVERIFY(tone.open());
    auto pipe = std::make_shared<AudioPipe>();
    AudioWorker worker(pipe);
    const std::optional<int> device
        = system_device(worker.wait_for_devices(std::chrono::milliseconds(5000)));
    QVERIFY(device);
    worker.start(device, device);
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().phase, AudioWorker::Phase::Playing, 5000);
    QCOMPARE(worker.report().rate, 48000);
    QVERIFY(tone.wire("PortAudio"));
    QTRY_VERIFY_WITH_TIMEOUT(near(pipe->level, TONE_RMS), 5000);

    _at_48k.signal(SIGSTOP);
    const std::string stalled = std::string(AUDIO_STREAM_STOPPED) + " : " + AUDIO_STREAM_STALLED;
    QTRY_COMPARE_WITH_TIMEOUT(worker.report().error, stalled, 5000);

    // Another start while the server is frozen: the caller goes on at once, the worker lets the
    // silent stream go and waits on the server for the new one.
    QElapsedTimer t;
    t.start();
    worker.start(device, device);
    QVERIFY2(t.elapsed() < AT_ONCE_MS, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(worker.report().phase, AudioWorker::Phase::Opening);

    t.restart();
    const bool ended = worker.shutdown(std::chrono::milliseconds(1000));
    const qint64 close_ms = t.elapsed();
    qInfo("worker shut down in %lld ms with the server frozen (%s)",
          static_cast<long long>(close_ms), ended ? "ended" : "left behind");
    QVERIFY2(close_ms < CLOSE_MS, qPrintable(QString::number(close_ms)));
    _at_48k.signal(SIGCONT);
    QTRY_COMPARE_WITH_TIMEOUT(AudioWorker::stuck_threads(), 0, 10000);
}

void TestAudioServers::nothing_reached_the_console()
{
    std::fflush(stderr);
    QFile console(_console);
    QVERIFY(console.open(QIODevice::ReadOnly));
    const QByteArray written = console.readAll();
    QVERIFY2(written.isEmpty(), written.constData());
}

QTEST_GUILESS_MAIN(TestAudioServers)
#include "test_audio_servers.moc"
