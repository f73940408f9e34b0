// Settings files damaged by hand and by a seeded mutator: the window starts, every control holds
// a value of its own range, and the next save writes a file whose every key is readable again.
#include "audio/audio_pipe.h"
#include "support/window_rig.h"
#include "ui/glass_combo.h"
#include "ui/glass_segment.h"
#include "ui/glass_slider.h"
#include "window/card_choices.h"
#include "window/main_window.h"
#include "window/settings_values.h"

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>
#include <variant>

namespace {

const DeviceList CARDS {{1, "Cam C"}, {3, "Cam A"}, {5, "Cam B"}};
const AudioDeviceLists SOUND {{{900, "Micro"}}, {{901, "Casque"}}};
const QSize START_SIZE(1280, 720);

int list_index(const MainWindow::ListControl &c)
{
    return std::visit([](auto *w) { return w->currentIndex(); }, c);
}
int list_count(const MainWindow::ListControl &c)
{
    return std::visit([](auto *w) { return w->count(); }, c);
}
// What a list is saved by: a device's own name, also while it is shown absent.
QString list_text(const MainWindow::ListControl &c)
{
    if (GlassCombo *const *combo = std::get_if<GlassCombo *>(&c))
        return saved_text(**combo);
    return std::visit([](auto *w) { return w->currentText(); }, c);
}
// The entry a saved text names, a device by its own name.
int list_find(const MainWindow::ListControl &c, const QString &text)
{
    if (GlassCombo *const *combo = std::get_if<GlassCombo *>(&c)) {
        for (int i = 0; i < (*combo)->count(); ++i) {
            const QVariant name = (*combo)->itemData(i, CARD_NAME_ROLE);
            if ((name.isValid() ? name.toString() : (*combo)->itemText(i)) == text)
                return i;
        }
        return -1;
    }
    return std::visit([&](auto *w) { return w->findText(text); }, c);
}

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_all(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The largest size a restored window may reasonably take: its start size or the screen's.
QSize size_bound()
{
    return START_SIZE.expandedTo(QGuiApplication::primaryScreen()->availableGeometry().size());
}

// A window one can see and use: not empty, no larger than its start or the screen, on screen.
QString geometry_fault(const QRect &g)
{
    const QSize bound = size_bound();
    if (g.width() >= 1 && g.height() >= 1 && g.width() <= bound.width()
        && g.height() <= bound.height()
        && QGuiApplication::primaryScreen()->availableVirtualGeometry().intersects(g))
        return {};
    return QStringLiteral("at %1,%2 of %3×%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

// Every control holds a value of its range, and what the sliders drive agrees with them.
// Returns the first fault found, empty when there is none.
QString control_fault(MainWindow &w)
{
    const MainWindow::Persisted p = w._persisted();
    for (const MainWindow::PersistedList &l : p.lists) {
        const int i = list_index(l.control), n = list_count(l.control);
        if (i < 0 || i >= n)
            return QStringLiteral("%1: index %2 of %3").arg(l.key).arg(i).arg(n);
    }
    for (const MainWindow::PersistedSlider &s : p.sliders) {
        const int v = s.slider->value();
        if (v < s.slider->minimum() || v > s.slider->maximum())
            return QStringLiteral("%1: %2 outside %3..%4")
                .arg(s.key)
                .arg(v)
                .arg(s.slider->minimum())
                .arg(s.slider->maximum());
    }
    if (w.audio->volume.load() != w.sl_vol->value() / 100.0)
        return QStringLiteral("volume %1 for the slider's %2")
            .arg(w.audio->volume.load())
            .arg(w.sl_vol->value());
    if (w.audio->delay_ms.load() != w.sl_delay->value())
        return QStringLiteral("delay %1 for the slider's %2")
            .arg(w.audio->delay_ms.load())
            .arg(w.sl_delay->value());
    if (const QString f = geometry_fault(w.geometry()); !f.isEmpty())
        return QStringLiteral("window ") + f;
    return {};
}

// The file as a later start will read it, checked key by key against the window that saved it.
// Read through a copy: settings objects on one path share their pending changes in memory.
QString saved_file_fault(const QString &path, MainWindow &w, bool windowed)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    if (!write_all(copy, read_all(path)))
        return QStringLiteral("no file written");
    const QSettings s(copy, QSettings::IniFormat);
    const MainWindow::Persisted p = w._persisted();
    for (const MainWindow::PersistedList &l : p.lists) {
        const std::optional<QString> t = read_text(s, l.key);
        if (!t || *t != list_text(l.control) || list_find(l.control, *t) < 0)
            return QStringLiteral("%1: %2 saved for %3")
                .arg(l.key, s.value(l.key).toString(), list_text(l.control));
    }
    for (const MainWindow::PersistedSlider &sl : p.sliders) {
        const std::optional<int> v = read_int(s, sl.key);
        if (!v || *v != sl.slider->value())
            return QStringLiteral("%1: %2 saved for %3")
                .arg(sl.key, s.value(sl.key).toString())
                .arg(sl.slider->value());
    }
    if (!read_bool(s, QStringLiteral("fullscreen")))
        return QStringLiteral("fullscreen: %1")
            .arg(s.value(QStringLiteral("fullscreen")).toString());
    // The earlier form of the window's place is written beside the new keys, for the window
    // that saved it (the offscreen platform places windows).
    if (windowed) {
        QWidget earlier;
        if (!earlier.restoreGeometry(s.value(QStringLiteral("geometry")).toByteArray())
            || earlier.geometry().size()
                != (w.isMaximized() ? w.normalGeometry().size() : w.size()))
            return QStringLiteral("geometry: not the window's own");
    }
    // In full screen the stored place is left as it was, by design.
    if (windowed) {
        const std::optional<int> width = read_int(s, QStringLiteral("window_width"));
        const std::optional<int> height = read_int(s, QStringLiteral("window_height"));
        const std::optional<int> x = read_int(s, QStringLiteral("window_x"));
        const std::optional<int> y = read_int(s, QStringLiteral("window_y"));
        if (!width || !height || !x || !y)
            return QStringLiteral("geometry: the window's place is missing");
        const QRect g(*x, *y, *width, *height);
        if (g.size() != w.size() || g.topLeft() != w.pos())
            return QStringLiteral("geometry: %1,%2 of %3×%4 saved for the window's %5,%6 of %7×%8")
                .arg(g.x())
                .arg(g.y())
                .arg(g.width())
                .arg(g.height())
                .arg(w.x())
                .arg(w.y())
                .arg(w.width())
                .arg(w.height());
        if (const QString f = geometry_fault(g); !f.isEmpty())
            return QStringLiteral("geometry restores a window ") + f;
    }
    return {};
}

struct Outcome
{
    QString controls; // fault of the controls after the start, empty when none
    QString saved; // fault of the file written on close
};

// Builds the window on the rig's settings file as the program does (shown, one turn of the event
// loop, so that a saved full screen is applied), then closes it, which saves.
Outcome start_and_close(WindowRig &rig)
{
    Outcome o;
    rig.w = std::make_unique<MainWindow>(rig.deps(CARDS, SOUND));
    MainWindow &w = *rig.w;
    w.tick.stop();
    w.ui_tick.stop();
    w.show();
    QCoreApplication::processEvents();
    o.controls = control_fault(w);
    const bool windowed = !w.isFullScreen();
    w.close();
    o.saved = saved_file_fault(rig.settings_path(), w, windowed);
    rig.w.reset();
    return o;
}

// A window's geometry as Qt's saveGeometry lays it out (magic, version, frame and normal
// rectangles, screen, states, screen width, then the rectangle a restore applies), with the
// rectangles given.
QByteArray geometry_with(const QRect &frame, const QRect &normal, const QRect &client)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_0);
    s << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << normal << qint32(0) << quint8(0)
      << quint8(0) << qint32(800) << client;
    return out;
}
QByteArray geometry_with(const QRect &r)
{
    return geometry_with(r, r, r);
}

// A file holding only `geometry`, written by the settings store itself.
QByteArray file_with_geometry(const QByteArray &geometry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ini"));
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("geometry"), geometry);
    }
    return read_all(path);
}

// A seeded mutation of `base`: a few bytes flipped, replaced, inserted or deleted, and tokens of
// the format dropped in, so that the parser's own paths (sections, escapes, variants) are hit.
QByteArray mutate(const QByteArray &base, QRandomGenerator &rnd)
{
    static const QList<QByteArray> TOKENS {
        "[",
        "]",
        "=",
        "\n",
        "\r",
        "\\",
        "\\x",
        "\\0",
        "\"",
        ",",
        ";",
        "@",
        "@Variant(",
        "@ByteArray(",
        ")",
        "-",
        "99999999999",
        "\xff\xfe",
        QByteArray(1, '\0'),
        "@Invalid()",
        "@Size(",
        "@Rect(",
        "[General]\n",
        "volume=",
        "geometry=",
        "window_width=",
        "window_x=",
        "+",
        " ",
        "0x",
        ".",
        "e",
        "TRUE",
        "2147483648",
        "-2147483648",
        "000",
    };
    QByteArray b = base;
    const int steps = 1 + int(rnd.bounded(6));
    for (int i = 0; i < steps; ++i) {
        const qsizetype at = b.isEmpty() ? 0 : qsizetype(rnd.bounded(quint32(b.size())));
        switch (rnd.bounded(5)) {
        case 0:
            if (!b.isEmpty())
                b[at] = char(b[at] ^ char(1 << rnd.bounded(8)));
            break;
        case 1:
            if (!b.isEmpty())
                b[at] = char(rnd.bounded(256));
            break;
        case 2:
            b.insert(at, char(rnd.bounded(256)));
            break;
        case 3:
            b.remove(at, 1 + qsizetype(rnd.bounded(8)));
            break;
        default:
            b.insert(at, TOKENS.at(qsizetype(rnd.bounded(quint32(TOKENS.size())))));
            break;
        }
    }
    return b;
}

// The file in a form that can be pasted back: percent-encoded outside printable ASCII.
QString reproducible(const QByteArray &file)
{
    return QString::fromLatin1(file.toPercentEncoding(" =[]@()\\,;:-+*/<>'\"!?&$#{}|^`~"));
}

bool geometry_only(const Outcome &o)
{
    return (o.controls.isEmpty() || o.controls.startsWith(QLatin1String("window at")))
        && (o.saved.isEmpty() || o.saved.startsWith(QLatin1String("geometry")));
}

constexpr int WINDOWS = 100;
constexpr int READS = 3000;

// What each typed read must give for the stored value `v`, worked out apart from the reads:
// text only from a text; a whole number only from an int or from decimal digits (a sign, spaces
// around) that fit in an int; a flag only from a flag or from "true"/"false" in any case.
QString typed_read_fault(const QSettings &s, const QString &key, const QVariant &v)
{
    const bool is_text = v.typeId() == QMetaType::QString;
    const QString text = is_text ? v.toString().trimmed() : QString();

    std::optional<QString> want_text;
    if (is_text)
        want_text = v.toString();
    if (read_text(s, key) != want_text)
        return QStringLiteral("text read wrongly");

    std::optional<int> want_int;
    if (v.typeId() == QMetaType::Int) {
        want_int = v.toInt();
    } else if (is_text) {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
        if (decimal.match(text).hasMatch()) {
            // Wide enough for any int; longer digit strings cannot fit.
            QString digits = text;
            const bool negative = digits.startsWith(u'-');
            if (digits.startsWith(u'-') || digits.startsWith(u'+'))
                digits.remove(0, 1);
            while (digits.size() > 1 && digits.startsWith(u'0'))
                digits.remove(0, 1);
            if (digits.size() <= 10) {
                qint64 n = 0;
                for (const QChar c : digits)
                    n = n * 10 + (c.unicode() - u'0');
                if (negative)
                    n = -n;
                if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                    want_int = int(n);
            }
        }
    }
    if (const std::optional<int> got = read_int(s, key); got != want_int)
        return QStringLiteral("\"%1\" read as %2 instead of %3")
            .arg(QString::fromLatin1(v.toString().toUtf8().toPercentEncoding(" ")),
                 got ? QString::number(*got) : QStringLiteral("nothing"),
                 want_int ? QString::number(*want_int) : QStringLiteral("nothing"));

    std::optional<bool> want_bool;
    if (v.typeId() == QMetaType::Bool)
        want_bool = v.toBool();
    else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        want_bool = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        want_bool = false;
    if (read_bool(s, key) != want_bool)
        return QStringLiteral("flag read wrongly");
    return {};
}

} // namespace

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damaged_file_data();
    void damaged_file();
    void mutated_files_start_and_save_cleanly();
    void mutated_files_read_without_harm();

private:
    QByteArray _valid; // a file as a save writes it, with choices away from the defaults
};

void TestSettingsFaults::initTestCase()
{
    WindowRig rig;
    rig.w = std::make_unique<MainWindow>(rig.deps(CARDS, SOUND));
    MainWindow &w = *rig.w;
    choose_away_from_defaults(w, 1);
    w.close();
    _valid = read_all(rig.settings_path());
    QVERIFY(_valid.contains("volume=37"));
}

void TestSettingsFaults::damaged_file_data()
{
    // The file, and the values it must give (key → slider value or list text); every other
    // control keeps its start. The window's start: volume 100, delay 0, brightness 0,
    // contrast 100, saturation 100, the first entry of each list, 1280 × 720.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariantMap>("expected");

    QByteArray garbage;
    QRandomGenerator rnd(7);
    for (int i = 0; i < 300; ++i)
        garbage += char(rnd.bounded(256));
    garbage.replace('\n', 'x'); // one damaged line, not many
    QTest::newRow("binary garbage between good lines")
        << QByteArray("[General]\nvolume=40\n" + garbage + "\nbrightness=-20\n")
        << QVariantMap {{"volume", 40}};
    QTest::newRow("only binary garbage, with NULs")
        << QByteArray("\0\0\xff\xfe[\0G\0e\0n\0]\0\n\0v\0=\0\x01", 22) << QVariantMap {};
    QTest::newRow("missing bracket")
        << QByteArray("[General\nvolume=40\ncodec=MJPG\n") << QVariantMap {};
    QTest::newRow("missing bracket, then a good section")
        << QByteArray("[General\nvolume=40\n[General]\ncontrast=80\n")
        << QVariantMap {{"contrast", 80}};
    QTest::newRow("text where numbers belong")
        << QByteArray("[General]\nvolume=fort\naudio_delay=12 ms\nbrightness=0x10\n"
                      "saturation=12.5\ncontrast=80\n")
        << QVariantMap {{"volume", 100},
                        {"audio_delay", 0},
                        {"brightness", 0},
                        {"saturation", 100},
                        {"contrast", 80}};
    QTest::newRow("numbers that do not fit")
        << QByteArray("[General]\nvolume=99999999999999999999\naudio_delay=-2147483649\n"
                      "brightness=2147483648\nsaturation=1e3\ncontrast=4000\n")
        << QVariantMap {{"volume", 100},
                        {"audio_delay", 0},
                        {"brightness", 0},
                        {"saturation", 100},
                        {"contrast", 150}};
    QTest::newRow("a number cut short by a NUL byte")
        << QByteArray("[General]\nvolume=37\0 fort\ncontrast=80\n", 38)
        << QVariantMap {{"volume", 100}, {"contrast", 80}};
    QTest::newRow("numbers at the ends of int")
        << QByteArray("[General]\nvolume=2147483647\nbrightness=-2147483648\n")
        << QVariantMap {{"volume", 150}, {"brightness", -100}};
    QTest::newRow("geometry that is not a geometry")
        << QByteArray("[General]\ngeometry=@ByteArray(garbage)\nvolume=40\n")
        << QVariantMap {{"volume", 40}};
    QTest::newRow("geometry cut short")
        << QByteArray("[General]\ngeometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3)\n")
        << QVariantMap {};
    QTest::newRow("geometry of an empty window")
        << file_with_geometry(geometry_with(QRect())) << QVariantMap {};
    QTest::newRow("geometry far too large")
        << file_with_geometry(geometry_with(QRect(0, 0, 1 << 24, 1 << 24))) << QVariantMap {};
    QTest::newRow("geometry far off screen")
        << file_with_geometry(geometry_with(QRect(2000000000, -2000000000, 640, 480)))
        << QVariantMap {};
    QTest::newRow("geometry of a negative width")
        << file_with_geometry(geometry_with(QRect(100, 100, -50, 400))) << QVariantMap {};
    // The frame and normal rectangles are sound; the one a restore applies is not.
    const QRect sound(0, 0, 1280, 720);
    QTest::newRow("geometry whose left edge lies past its right one") << file_with_geometry(
        geometry_with(sound, sound, QRect(QPoint(3120, 0), QPoint(1279, 719))))
                                                                      << QVariantMap {};
    QTest::newRow("geometry taller than any screen")
        << file_with_geometry(geometry_with(sound, sound, QRect(0, 0, 1280, 0x4ff0000)))
        << QVariantMap {};
    // The window's place as this version keeps it, damaged.
    QTest::newRow("window size in words")
        << QByteArray("[General]\nwindow_width=large\nwindow_height=720\nvolume=40\n")
        << QVariantMap {{"volume", 40}};
    QTest::newRow("window size without its height")
        << QByteArray("[General]\nwindow_width=700\n") << QVariantMap {};
    QTest::newRow("window of no size")
        << QByteArray("[General]\nwindow_width=0\nwindow_height=0\n") << QVariantMap {};
    QTest::newRow("window of one pixel")
        << QByteArray("[General]\nwindow_width=1\nwindow_height=1\n") << QVariantMap {};
    QTest::newRow("window narrower than any screen of the program")
        << QByteArray("[General]\nwindow_width=200\nwindow_height=720\n") << QVariantMap {};
    QTest::newRow("geometry of one pixel")
        << file_with_geometry(geometry_with(QRect(100, 100, 1, 1))) << QVariantMap {};
    QTest::newRow("window of a negative size")
        << QByteArray("[General]\nwindow_width=-700\nwindow_height=450\n") << QVariantMap {};
    QTest::newRow("window far too large")
        << QByteArray("[General]\nwindow_width=2147483647\nwindow_height=2147483647\n")
        << QVariantMap {};
    QTest::newRow("window far off screen")
        << QByteArray("[General]\nwindow_width=700\nwindow_height=450\n"
                      "window_x=-100000\nwindow_y=500000\n")
        << QVariantMap {};
    QTest::newRow("window whose edges lie past the end of int")
        << QByteArray("[General]\nwindow_width=2147483647\nwindow_height=2147483647\n"
                      "window_x=2147483647\nwindow_y=2147483647\n")
        << QVariantMap {};
    QTest::newRow("window place beside an earlier geometry that is garbage")
        << QByteArray("[General]\ngeometry=@ByteArray(garbage)\nwindow_width=0\n"
                      "window_height=abc\n")
        << QVariantMap {};
    QTest::newRow("variants that do not parse")
        << QByteArray("[General]\nvolume=@Variant(\\0\\0\\0\\x7f\\0\\0)\n"
                      "geometry=@Variant(garbage)\ndevice=@Variant(\\0\\0\\0\\n\\xff\\xff)\n"
                      "fullscreen=@Variant(\nonboarded=@Variant(\\0\\0\\0\\x1\\0\\x1)\n"
                      "contrast=80\n")
        << QVariantMap {{"volume", 100}, {"device", "Cam C"}, {"contrast", 80}};
    QTest::newRow("lists where one value belongs")
        << QByteArray("[General]\ndevice=Cam B, Cam A\nvolume=40, 50\ncodec=MJPG\n")
        << QVariantMap {{"device", "Cam C"}, {"volume", 100}, {"codec", "MJPG"}};
    QTest::newRow("flags that are neither true nor false")
        << QByteArray("[General]\nfullscreen=peut-être\nonboarded=2\nvolume=40\n")
        << QVariantMap {{"volume", 40}};
    QTest::newRow("a line a megabyte long")
        << QByteArray("[General]\ndevice=" + QByteArray(1 << 20, 'A') + "\nvolume=40\n")
        << QVariantMap {{"volume", 40}};
}

void TestSettingsFaults::damaged_file()
{
    QFETCH(QByteArray, file);
    QFETCH(QVariantMap, expected);
    WindowRig rig;
    QVERIFY(write_all(rig.settings_path(), file));
    rig.w = std::make_unique<MainWindow>(rig.deps(CARDS, SOUND));
    MainWindow &w = *rig.w;
    w.tick.stop();
    w.ui_tick.stop();

    QCOMPARE(control_fault(w), QString());
    const MainWindow::Persisted p = w._persisted();
    for (const MainWindow::PersistedList &l : p.lists)
        if (expected.contains(l.key))
            QCOMPARE(list_text(l.control), expected.value(l.key).toString());
    for (const MainWindow::PersistedSlider &s : p.sliders)
        if (expected.contains(s.key))
            QCOMPARE(s.slider->value(), expected.value(s.key).toInt());
    QVERIFY(!w.onboarded);

    w.show();
    QCoreApplication::processEvents();
    QVERIFY(!w.isFullScreen());
    // Qt's own restore may bring an earlier version's rectangle back on screen; the place
    // this version keeps is taken whole or not at all.
    if (!file.contains("geometry"))
        QCOMPARE(w.size(), START_SIZE);
    QCOMPARE(control_fault(w), QString());
    w.close();
    QCOMPARE(saved_file_fault(rig.settings_path(), w, true), QString());
}

void TestSettingsFaults::mutated_files_start_and_save_cleanly()
{
    // A window for every file is what costs; a sample of them is built, the rest go through the
    // reading layer below.
    QRandomGenerator rnd(20261221);
    QStringList faults, others;
    int built = 0;
    for (int i = 0; i < WINDOWS; ++i) {
        const QByteArray file = mutate(_valid, rnd);
        WindowRig rig;
        QVERIFY(write_all(rig.settings_path(), file));
        const Outcome o = start_and_close(rig);
        ++built;
        // A file can show several faults; the ones outside the geometry go first in the report.
        if (!o.controls.isEmpty() || !o.saved.isEmpty())
            (geometry_only(o) ? faults : others)
                << QStringLiteral("file %1: %2 / %3\n%4")
                       .arg(i)
                       .arg(o.controls, o.saved, reproducible(file));
    }
    faults = others + faults;
    if (!faults.isEmpty())
        QFAIL(qPrintable(
            QStringLiteral("%1 of %2 files, the first ones:\n").arg(faults.size()).arg(built)
            + faults.mid(0, 3).join(u'\n')));
}

void TestSettingsFaults::mutated_files_read_without_harm()
{
    // Thousands more files through what the window reads them with: the store, the typed reads
    // and the geometry restore. Every typed read gives what the text says or nothing.
    QRandomGenerator rnd(20261222);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Orlavo.ini"));
    QMainWindow probe;
    QStringList faults;
    for (int i = 0; i < READS; ++i) {
        const QByteArray file = mutate(_valid, rnd);
        QVERIFY(write_all(path, file));
        const QSettings s(path, QSettings::IniFormat);
        QStringList keys = s.allKeys();
        keys << QStringLiteral("volume") << QStringLiteral("device") << QStringLiteral("fullscreen")
             << QStringLiteral("onboarded");
        for (const QString &key : keys) {
            const QVariant v = s.value(key);
            const QString fault = typed_read_fault(s, key, v);
            if (!fault.isEmpty())
                faults << QStringLiteral("file %1, %2: %3\n%4")
                              .arg(i)
                              .arg(key, fault, reproducible(file));
        }
        probe.restoreGeometry(s.value(QStringLiteral("geometry")).toByteArray());
    }
    if (!faults.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 faults, the first ones:\n").arg(faults.size())
                         + faults.mid(0, 3).join(u'\n')));
}

QTEST_MAIN(TestSettingsFaults)
#include "test_settings_faults.moc"
