// The program says nothing on the console, whatever its libraries would: a card that fails to
// open at every retry, a damaged settings file and a session without a runtime folder, in a
// process of its own whose output is read; and a developer who asks gets the libraries' lines.
#include "capture/device_module.h"
#include "window/console_quiet.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

const char *const ROLE_NOISY = "--noisy";

// Role: the program's start in `dir`, on a card that is listed but does not open, a settings
// file that Qt warns about, and no runtime folder; closed after the worker has retried twice.
int noisy(int argc, char **argv)
{
    quiet_console(); // as main, before the application object
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString file = QDir(dir).filePath(QStringLiteral("Orlavo.ini"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    f.write("[General]\ndevice=Fantôme\n=5\nvolume=@Variant(\\0\\0\\0\\x7f\\0\\0)\n");
    f.close();
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);

    MainWindowDeps d;
    d.sources = default_source_factory(QStringLiteral(ORLAVO_MODULE));
    d.video_devices = DeviceList {{57, "Fantôme"}};
    d.audio_devices = AudioDeviceLists {};
    d.settings_file = file;
    MainWindow window(d);
    window.show();
    QTimer::singleShot(2600, &window, &QWidget::close);
    return app.exec();
}

} // namespace

class TestConsoleQuiet : public QObject
{
    Q_OBJECT

private slots:
    void the_console_stays_quiet_data();
    void the_console_stays_quiet();
};

void TestConsoleQuiet::the_console_stays_quiet_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("by default") << false;
    QTest::newRow("asked for by a developer") << true;
}

void TestConsoleQuiet::the_console_stays_quiet()
{
    QFETCH(bool, asked);
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("OPENCV_LOG_LEVEL"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.remove(QStringLiteral("ORLAVO_LOG"));
    if (asked)
        env.insert(QStringLiteral("ORLAVO_LOG"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QString::fromLatin1(ROLE_NOISY), home.path()});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    if (asked) {
        // The faults above do make the libraries speak: the quiet run is no accident.
        QVERIFY2(out.contains("Empty key"), out.constData());
        QVERIFY2(out.contains("XDG_RUNTIME_DIR"), out.constData());
    } else {
        QVERIFY2(out.isEmpty(), out.constData());
    }
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], ROLE_NOISY) == 0)
        return noisy(argc, argv);
    QApplication app(argc, argv);
    TestConsoleQuiet t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_console_quiet.moc"
