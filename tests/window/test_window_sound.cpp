// The panel's sound lines after real stream starts, on the private JACK server that
// scripts/test starts (ORLAVO_TEST_JACK_SERVER): one start that works and one on a device that
// has gone. Starts are answered off the GUI thread: the lines say the sound opens, then what
// came of it.
#include "audio/audio_devices.h"
#include "audio/audio_pipe.h"
#include "support/window_rig.h"
#include "ui/glass_combo.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <string>

namespace {

QString audio_mode_shared()
{
#ifdef _WIN32
    return QStringLiteral("Audio en mode partagé Windows");
#else
    return QStringLiteral("Audio en mode partagé");
#endif
}

} // namespace

class TestWindowSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lines_follow_each_start();
    void a_mixed_pair_is_matched_and_said();
};

void TestWindowSound::initTestCase()
{
    const QByteArray server = qgetenv("ORLAVO_TEST_JACK_SERVER");
    if (server.isEmpty())
        QSKIP("ORLAVO_TEST_JACK_SERVER is not set: scripts/test starts the private JACK server");
    // Before the audio library starts, so that it finds the server.
    qputenv("JACK_DEFAULT_SERVER", server);
}

void TestWindowSound::lines_follow_each_start()
{
    WindowRig r;
    AudioDeviceLists sound = list_audio_devices();
    QVERIFY2(!sound.inputs.empty(), "the audio library lists no input on the JACK server");
    sound.inputs.push_back({9000, "Carte débranchée"});
    MainWindow &w = r.open(r.deps({}, sound));

    // Asked at construction on the default devices; the answer comes through the event loop.
    QTRY_COMPARE(w.audio_mode->text(), audio_mode_shared());
    QVERIFY(w.audio_msg->isHidden());
    QVERIFY(w.audio_msg->text().isEmpty());

    // A change of device: the lines say the sound opens until the answer, here a refusal.
    w.cb_in->setCurrentIndex(w.cb_in->count() - 1);
    QCOMPARE(w.audio_mode->text(), QStringLiteral("Ouverture du son…"));
    QVERIFY(w.audio_msg->isHidden());
    QTRY_VERIFY(!w.audio_msg->isHidden());
    QVERIFY(w.audio_mode->text().isEmpty());
    QVERIFY(w.audio_mode->isHidden());
    // In French typography and case, with nothing of the library's English that would repeat it.
    QCOMPARE(w.audio_msg->text(),
             QStringLiteral("Audio indisponible\u00A0: impossible d'ouvrir le flux "
                            "audio\u00A0: le périphérique audio n'existe pas ou plus"));

    // Volume, delay and mute are kept meanwhile, and a later working choice brings sound back.
    w.audio->delay_ms.store(40);
    w.cb_in->setCurrentIndex(1);
    QTRY_COMPARE(w.audio_mode->text(), audio_mode_shared());
    QCOMPARE(w.audio->delay_ms.load(), 40);
    QVERIFY(w.audio_msg->isHidden());
    w.close();
    QVERIFY(!w.audio->running());
}

void TestWindowSound::a_mixed_pair_is_matched_and_said()
{
    WindowRig r;
    // An ALSA device of ALSA's null plugin, which the library then takes for its default: the
    // card's input on JACK with the output left at "Par défaut" is a pair of two host APIs.
    QFile asoundrc(r.home.filePath(QStringLiteral(".asoundrc")));
    QVERIFY(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.orlavo_null {\n  type null\n  hint { show on description \"null\" }\n}\n");
    asoundrc.close();
    AudioDeviceLists sound = list_audio_devices();
    const auto named = [](const DeviceList &list, const std::string &name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const Device &d) { return d.name == name; })
            != list.end();
    };
    QVERIFY2(named(sound.outputs, "orlavo_null"), "ALSA's null device is not listed");
    QVERIFY2(named(sound.inputs, "system"), "the JACK server's device is not listed");
    MainWindow &w = r.open(r.deps({}, sound));
    QTRY_COMPARE(w.audio_mode->text(), audio_mode_shared());

    w.cb_in->setCurrentIndex(w.cb_in->findText(QStringLiteral("system")));
    QTRY_COMPARE(w.audio_mode->text(),
                 audio_mode_shared()
                     + QStringLiteral("\nSon joué sur « system », du même système audio que "
                                      "l'entrée"));
    QVERIFY(w.audio_msg->isHidden());
    // The list keeps what the user chose; only the stream uses the matching output.
    QCOMPARE(w.cb_out->currentText(), QStringLiteral("Par défaut"));
    w.close();
}

QTEST_MAIN(TestWindowSound)
#include "test_window_sound.moc"
