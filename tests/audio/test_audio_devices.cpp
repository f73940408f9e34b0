#include "audio/audio_devices.h"
#include "audio/audio_library.h"

#include <QTest>

#include <portaudio.h>

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<AudioDeviceInfo>)
Q_DECLARE_METATYPE(DeviceList)

class TestAudioDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pipewire_is_asked_for_the_stream_block();
    void listing_data();
    void listing();
    void system_listing_matches_the_library();
};

void TestAudioDevices::initTestCase()
{
    // The library must not have been initialised yet, so the request is seen being made.
    qunsetenv("PIPEWIRE_LATENCY");
}

void TestAudioDevices::pipewire_is_asked_for_the_stream_block()
{
    audio_library_init();
#ifdef _WIN32
    QSKIP("PipeWire exists only on Linux");
#else
    QCOMPARE(qgetenv("PIPEWIRE_LATENCY"), QByteArray("256/48000"));
#endif
}

void TestAudioDevices::listing_data()
{
    QTest::addColumn<std::vector<std::string>>("apis");
    QTest::addColumn<std::vector<AudioDeviceInfo>>("devices");
    QTest::addColumn<DeviceList>("inputs");
    QTest::addColumn<DeviceList>("outputs");

    const std::vector<AudioDeviceInfo> windows {
        {0, "Microphone (MME)", 2, 0},       {0, "Haut-parleurs (MME)", 0, 2},
        {1, "Haut-parleurs (WASAPI)", 0, 2}, {1, "Carte de capture (WASAPI)", 2, 0},
        {2, "Casque (WDM-KS)", 2, 2},        {1, "Micro mono (WASAPI)", 1, 0},
    };
    QTest::newRow("WASAPI present: only its devices")
        << std::vector<std::string> {"MME", "Windows WASAPI", "Windows WDM-KS"} << windows
        << DeviceList {{3, "Carte de capture (WASAPI)"}}
        << DeviceList {{2, "Haut-parleurs (WASAPI)"}};
    QTest::newRow("no WASAPI: every host API")
        << std::vector<std::string> {"MME", "Windows DirectSound", "Windows WDM-KS"} << windows
        << DeviceList {{0, "Microphone (MME)"},
                       {3, "Carte de capture (WASAPI)"},
                       {4, "Casque (WDM-KS)"}}
        << DeviceList {
               {1, "Haut-parleurs (MME)"}, {2, "Haut-parleurs (WASAPI)"}, {4, "Casque (WDM-KS)"}};
    QTest::newRow("first WASAPI host API wins")
        << std::vector<std::string> {"WASAPI", "Other WASAPI"}
        << std::vector<AudioDeviceInfo> {{1, "B", 2, 2}, {0, "A", 2, 2}} << DeviceList {{1, "A"}}
        << DeviceList {{1, "A"}};
    QTest::newRow("channel thresholds of 2")
        << std::vector<std::string> {"ALSA", "JACK Audio Connection Kit"}
        << std::vector<AudioDeviceInfo> {{0, "mono", 1, 1},
                                         {0, "stereo in", 2, 1},
                                         {1, "surround", 8, 6},
                                         {0, "none", 0, 0},
                                         {1, "stereo out", 1, 2}}
        << DeviceList {{1, "stereo in"}, {2, "surround"}}
        << DeviceList {{2, "surround"}, {4, "stereo out"}};
    QTest::newRow("nothing") << std::vector<std::string> {} << std::vector<AudioDeviceInfo> {}
                             << DeviceList {} << DeviceList {};
}

void TestAudioDevices::listing()
{
    QFETCH(std::vector<std::string>, apis);
    QFETCH(std::vector<AudioDeviceInfo>, devices);
    QFETCH(DeviceList, inputs);
    QFETCH(DeviceList, outputs);
    const AudioDeviceLists got = audio_devices_from(apis, devices);
    QVERIFY(got.inputs == inputs);
    QVERIFY(got.outputs == outputs);
}

void TestAudioDevices::system_listing_matches_the_library()
{
    // Whatever this machine has, every listed device is a stereo device of the library under
    // its own index and name, and no stereo device is missing.
    const AudioDeviceLists got = list_audio_devices();
    QCOMPARE(audio_library_init(), int(paNoError));
    if (Pa_HostApiTypeIdToHostApiIndex(paWASAPI) >= 0)
        QSKIP("the WASAPI filter is covered by the table above");
    DeviceList inputs, outputs;
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo *d = Pa_GetDeviceInfo(i);
        if (d->maxInputChannels >= 2)
            inputs.push_back({i, d->name});
        if (d->maxOutputChannels >= 2)
            outputs.push_back({i, d->name});
    }
    QVERIFY(got.inputs == inputs);
    QVERIFY(got.outputs == outputs);
}

QTEST_APPLESS_MAIN(TestAudioDevices)
#include "test_audio_devices.moc"
