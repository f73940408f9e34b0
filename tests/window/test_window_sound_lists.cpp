// The panel's sound lists when the machine's sound devices change: the rules of a new reading,
// the window keeping its choice by name without saving, and, on a JACK dummy server of this
// test's own started after the window, the sound found and started by itself; then that server
// killed and started again.
#include "audio/audio_pipe.h"
#include "audio/audio_worker.h"
#include "support/window_rig.h"
#include "ui/glass_combo.h"
#include "window/card_choices.h"
#include "window/main_window.h"
#include "window/sound_choices.h"
#include "window/status_line.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

Q_DECLARE_METATYPE(DeviceList)
Q_DECLARE_METATYPE(CardEntry)

namespace {

QStringList labels(const QComboBox &c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A JACK server on the dummy driver, under a name of this test's own.
class Server
{
public:
    ~Server() { end(); }
    bool start(const QString &name)
    {
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.setStandardErrorFile(QProcess::nullDevice());
        _process.start("jackd", {"-n", name, "-d", "dummy", "-r", "48000", "-p", "256"});
        return _process.waitForStarted(5000)
            && QProcess::execute("jack_wait", {"-s", name, "-w", "-t", "10"}) == 0;
    }
    // SIGTERM gives the server's place in JACK's small registry back.
    void end()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

private:
    QProcess _process;
};

} // namespace

class TestWindowSoundLists : public QObject
{
    Q_OBJECT

private slots:
    void a_reading_keeps_the_choice_data();
    void a_reading_keeps_the_choice();
    void the_window_follows_readings_without_saving();
    void a_missing_output_plays_on_the_default_until_it_is_back();
    void a_server_started_later_is_found_and_played();
};

void TestWindowSoundLists::a_reading_keeps_the_choice_data()
{
    QTest::addColumn<DeviceList>("found");
    QTest::addColumn<CardEntry>("chosen");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index"); // of the current entry; -2: none ("Par défaut")

    const CardEntry none {};
    QTest::newRow("the default stays") << DeviceList {{0, "A"}, {1, "B"}} << none
                                       << QStringList {"Par défaut", "A", "B"} << 0 << -2;
    QTest::newRow("a device at its index") << DeviceList {{0, "A"}, {1, "B"}} << CardEntry {1, "B"}
                                           << QStringList {"Par défaut", "A", "B"} << 2 << 1;
    QTest::newRow("a device numbered anew") << DeviceList {{0, "B"}, {1, "A"}} << CardEntry {0, "A"}
                                            << QStringList {"Par défaut", "B", "A"} << 2 << 1;
    QTest::newRow("two of a name: its own index first")
        << DeviceList {{0, "X"}, {3, "X"}} << CardEntry {3, "X"}
        << QStringList {"Par défaut", "X", "X"} << 2 << 3;
    QTest::newRow("a device gone stays chosen, naming no device")
        << DeviceList {{0, "A"}} << CardEntry {2, "Carte"}
        << QStringList {"Par défaut", "A", "Carte (absente)"} << 2 << -1;
    QTest::newRow("nothing found") << DeviceList {} << CardEntry {4, "Carte"}
                                   << QStringList {"Par défaut", "Carte (absente)"} << 1 << -1;
    QTest::newRow("an absent device back")
        << DeviceList {{0, "A"}, {5, "Carte"}} << CardEntry {-1, "Carte", true}
        << QStringList {"Par défaut", "A", "Carte"} << 2 << 5;
}

void TestWindowSoundLists::a_reading_keeps_the_choice()
{
    QFETCH(DeviceList, found);
    QFETCH(CardEntry, chosen);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    QFETCH(int, index);

    const CardChoices c = sound_after_reading(found, chosen);
    QComboBox list;
    show_sound_choices(list, c);
    QCOMPARE(labels(list), shown);
    QCOMPARE(list.currentIndex(), current);
    QCOMPARE(list.currentData(), index == -2 ? QVariant() : QVariant(index));
    // Saved by its own name, never by the label.
    QCOMPARE(saved_text(list),
             index == -2 ? QStringLiteral("Par défaut") : QString::fromStdString(chosen.name));
    // Read back from the list, the same choices: the next reading starts from them.
    QCOMPARE(cards_of(list), c);
}

void TestWindowSoundLists::the_window_follows_readings_without_saving()
{
    WindowRig r;
    QSettings saved(r.settings_path(), QSettings::IniFormat);
    saved.setValue(QStringLiteral("audio_in"), QStringLiteral("Carte"));
    saved.setValue(QStringLiteral("audio_out"), QStringLiteral("Casque"));
    saved.sync();
    const QByteArray on_disk = file_bytes(r.settings_path());
    // Indices the library does not have: every start fails, as on a machine without them.
    MainWindow &w = r.open(r.deps({}, {{{9001, "Micro"}}, {{9003, "Casque"}}}));

    // Saved but not there at start: chosen, shown absent, asked as no device.
    QCOMPARE(labels(*w.cb_in), QStringList({"Par défaut", "Micro", "Carte (absente)"}));
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("Carte (absente)"));
    QCOMPARE(w.cb_out->currentText(), QStringLiteral("Casque"));
    QCOMPARE(w._audio_asked, std::pair(std::optional<int>(-1), std::optional<int>(9003)));

    // The card comes and goes a few times, numbered anew each time; the output moves too.
    for (int round = 0; round < 3; ++round) {
        const int base = 9100 + 10 * round;
        w._fill_audio_lists({{{base, "Micro"}, {base + 1, "Carte"}}, {{base + 2, "Casque"}}});
        QCOMPARE(labels(*w.cb_in), QStringList({"Par défaut", "Micro", "Carte"}));
        QCOMPARE(w.cb_in->currentText(), QStringLiteral("Carte"));
        QCOMPARE(w._audio_asked,
                 std::pair(std::optional<int>(base + 1), std::optional<int>(base + 2)));

        w._fill_audio_lists({{{base + 5, "Micro"}}, {{base + 6, "Casque"}}});
        QCOMPARE(w.cb_in->currentText(), QStringLiteral("Carte (absente)"));
        QCOMPARE(w.cb_in->currentData(), QVariant(-1));
        QCOMPARE(w.cb_out->currentData(), QVariant(base + 6));
        QCOMPARE(w._audio_asked, std::pair(std::optional<int>(-1), std::optional<int>(base + 6)));
    }
    // Readings save nothing, and the card stays saved by its own name.
    QVERIFY(!w._save_timer.isActive());
    QCOMPARE(file_bytes(r.settings_path()), on_disk);
    w._save_settings();
    QCOMPARE(QSettings(r.settings_path(), QSettings::IniFormat).value("audio_in").toString(),
             QStringLiteral("Carte"));

    // A user's choice of another device is saved as before, and the absent one goes.
    w.cb_in->setCurrentIndex(1);
    QVERIFY(w._save_timer.isActive());
    w._fill_audio_lists({{{1, "Micro"}}, {{2, "Casque"}}});
    QCOMPARE(labels(*w.cb_in), QStringList({"Par défaut", "Micro"}));
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("Micro"));
}

void TestWindowSoundLists::a_missing_output_plays_on_the_default_until_it_is_back()
{
    WindowRig r;
    QSettings saved(r.settings_path(), QSettings::IniFormat);
    saved.setValue(QStringLiteral("audio_in"), QStringLiteral("Carte"));
    saved.setValue(QStringLiteral("audio_out"), QStringLiteral("Casque"));
    saved.sync();
    MainWindow &w = r.open(r.deps({}, {{{9001, "Micro"}}, {{9002, "Enceintes"}}}));

    // Both saved devices missing: shown and kept by name; the output plays on the default one
    // meanwhile, the input is asked as no device (another could be a microphone played aloud).
    QCOMPARE(labels(*w.cb_out), QStringList({"Par défaut", "Enceintes", "Casque (absente)"}));
    QCOMPARE(w.cb_out->currentText(), QStringLiteral("Casque (absente)"));
    QCOMPARE(w.cb_out->currentData(), QVariant(-1));
    QCOMPARE(w._audio_asked, std::pair(std::optional<int>(-1), std::optional<int>()));
    QVERIFY(w._audio_stand_in);
    w._save_settings();
    QCOMPARE(QSettings(r.settings_path(), QSettings::IniFormat).value("audio_out").toString(),
             QStringLiteral("Casque"));

    // Back, at a number of its own: the stream moves to it, and nothing is saved by that.
    const QByteArray after_save = file_bytes(r.settings_path());
    w._fill_audio_lists({{{9101, "Micro"}}, {{9102, "Enceintes"}, {9103, "Casque"}}});
    QCOMPARE(w.cb_out->currentText(), QStringLiteral("Casque"));
    QCOMPARE(w._audio_asked, std::pair(std::optional<int>(-1), std::optional<int>(9103)));
    QVERIFY(!w._audio_stand_in);
    // Gone again: the default once more, until the next return.
    w._fill_audio_lists({{{9201, "Micro"}}, {{9202, "Enceintes"}}});
    QCOMPARE(w.cb_out->currentText(), QStringLiteral("Casque (absente)"));
    QCOMPARE(w._audio_asked, std::pair(std::optional<int>(-1), std::optional<int>()));
    QVERIFY(w._audio_stand_in);
    QVERIFY(!w._save_timer.isActive());
    QCOMPARE(file_bytes(r.settings_path()), after_save);
}

void TestWindowSoundLists::a_server_started_later_is_found_and_played()
{
    if (QStandardPaths::findExecutable("jackd").isEmpty()
        || QStandardPaths::findExecutable("jack_wait").isEmpty())
        QSKIP("jackd is not installed: no audio server to start");
    const QString name = QString("orlavo-wlater-%1").arg(QCoreApplication::applicationPid());
    // Not running yet: the library finds no JACK server when the window starts.
    qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
    WindowRig r;
    QSettings saved(r.settings_path(), QSettings::IniFormat);
    saved.setValue(QStringLiteral("audio_in"), QStringLiteral("system"));
    saved.sync();
    const QByteArray on_disk = file_bytes(r.settings_path());
    MainWindowDeps deps = r.deps();
    deps.audio_devices = std::nullopt; // listed by the library, as in the program
    MainWindow &w = r.open(std::move(deps));

    QTRY_COMPARE_WITH_TIMEOUT(w.cb_in->currentText(), QStringLiteral("system (absente)"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.audio_msg->isHidden(), 5000);

    Server server;
    QVERIFY2(server.start(name), "the private JACK server did not start");
    QElapsedTimer t;
    t.start();
    QTRY_COMPARE_WITH_TIMEOUT(w.cb_in->currentText(), QStringLiteral("system"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.audio_mode->text().startsWith(QStringLiteral("Audio en mode")),
                             10000);
    qInfo("sound found and playing %lld ms after the server started",
          static_cast<long long>(t.elapsed()));
    QVERIFY(w.audio_msg->isHidden());
    QCOMPARE(w._audio_worker->report().phase, AudioWorker::Phase::Playing);
    QVERIFY(!w._save_timer.isActive());
    QCOMPARE(file_bytes(r.settings_path()), on_disk);

    // A reading that leaves the choice where it is does not restart the stream that plays.
    AudioDeviceLists lists = *w._audio_worker->devices();
    lists.outputs.push_back({9000, "Autre sortie"});
    w._fill_audio_lists(lists);
    QCOMPARE(w._audio_worker->report().phase, AudioWorker::Phase::Playing);
    QVERIFY(w.audio_msg->isHidden());

    // The server ends under the stream: PortAudio's JACK host keeps its dead client for the
    // rest of the process, so the user is told to start the program again, and a server back
    // under the same name changes nothing of that.
    server.end();
    const QString lost = audio_failed_lines(QString::fromUtf8(AUDIO_JACK_LOST)).warning;
    QTRY_COMPARE_WITH_TIMEOUT(w.audio_msg->text(), lost, 5000);
    QVERIFY(!w.audio_msg->isHidden());
    QVERIFY2(server.start(name), "the private JACK server did not start again");
    QTest::qWait(3 * int(AudioWorker::RELIST.count()));
    QCOMPARE(w.audio_msg->text(), lost);
    QCOMPARE(w.cb_in->currentText(), QStringLiteral("system"));

    t.restart();
    w.close();
    QVERIFY2(t.elapsed() < 3500, qPrintable(QString::number(t.elapsed())));
    r.w.reset();
    server.end();
}

QTEST_MAIN(TestWindowSoundLists)
#include "test_window_sound_lists.moc"
