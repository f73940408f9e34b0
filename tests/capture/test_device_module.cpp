// Capture devices through the module the worker loads at the first device opening: found beside
// the program, the worker's errors when it is missing or is not a module, and the program itself
// free of the video I/O libraries that the module brings.
#include "capture/capture_thread.h"
#include "capture/device_module.h"
#include "support/statuses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestDeviceModule : public QObject
{
    Q_OBJECT

private slots:
    void the_module_is_found_beside_the_program_or_in_its_lib_folder();
    void a_device_opens_through_the_module();
    void a_module_that_cannot_load_is_an_error_the_worker_outlives_data();
    void a_module_that_cannot_load_is_an_error_the_worker_outlives();
};

void TestDeviceModule::the_module_is_found_beside_the_program_or_in_its_lib_folder()
{
    const QFileInfo module(device_module_path());
    QVERIFY2(module.exists(), qPrintable(module.filePath()));
    QCOMPARE(module.absolutePath(), QCoreApplication::applicationDirPath());

    // Installed on Linux: the program in bin/, the module in lib/orlavo/ beside it.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    QCOMPARE(device_module_path(root.filePath(QStringLiteral("usr/bin"))),
             root.filePath(QStringLiteral("usr/lib/orlavo/orlavo_videoio.so")));
}

void TestDeviceModule::a_device_opens_through_the_module()
{
    // No capture card here: a device index that no machine has gets as far as the driver, which
    // says it is not there. A module that failed to load would say "Erreur : " instead.
    CaptureThread w(nullptr, default_source_factory());
    Statuses st(w);
    w.configure(97, 640, 480, 30);
    w.start_capture();
    QTRY_COMPARE_WITH_TIMEOUT(st.count(QStringLiteral("Aucun signal vidéo : carte introuvable")), 1,
                              10000);
    QCOMPARE(st.starting_with(QStringLiteral("Erreur")), 0);
    w.stop();
}

void TestDeviceModule::a_module_that_cannot_load_is_an_error_the_worker_outlives_data()
{
    QTest::addColumn<bool>("file_exists");
    QTest::addColumn<QString>("error_start");
    QTest::newRow("missing") << false << QStringLiteral("Erreur : module de capture introuvable (");
    QTest::newRow("not a module") << true
                                  << QStringLiteral("Erreur : module de capture inutilisable (");
}

void TestDeviceModule::a_module_that_cannot_load_is_an_error_the_worker_outlives()
{
    QFETCH(bool, file_exists);
    QFETCH(QString, error_start);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("orlavo_videoio.so"));
    if (file_exists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a shared library\n");
    }
    CaptureThread w(nullptr, default_source_factory(path));
    Statuses st(w);
    w.configure(0, 640, 480, 30);
    w.start_capture();
    QTRY_COMPARE_WITH_TIMEOUT(st.starting_with(error_start), 1, 5000);
    const QStringList all = st.all();
    QVERIFY2(all.filter(error_start).constFirst().contains(path), qPrintable(all.join('\n')));
    // A second device opening is refused the same way...
    w.configure(1, 640, 480, 30);
    QTRY_COMPARE_WITH_TIMEOUT(st.starting_with(error_start), 2, 5000);
    // ...and the pattern, which needs no module, still runs.
    w.configure(std::nullopt, 64, 48, 60);
    QTRY_VERIFY_WITH_TIMEOUT(w.latest().id > 0, 5000);
    w.stop();
}

QTEST_GUILESS_MAIN(TestDeviceModule)
#include "test_device_module.moc"
