// The format, resolution and rate lists follow what the chosen card offers: the lists built from
// a card's modes (its formats, sizes largest first, rates rounded to whole frames, the choice
// kept where the card has it, else the nearest), the saved texts read back, and the window's
// lists filled when the card's modes come in, emptied back to the fixed lists for the pattern;
// a colour choice reaches the open source without reopening it; the status line says what a
// card granted.
#include "support/window_rig.h"
#include "ui/french_text.h"
#include "ui/glass_combo.h"
#include "ui/glass_segment.h"
#include "window/main_window.h"
#include "window/mode_choices.h"
#include "window/status_label.h"

#include <QSettings>
#include <QTest>

// Lets the two types be stored in a QVariant, which the test table's columns and QFETCH rely on.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(CardModes)
Q_DECLARE_METATYPE(VideoMode)

namespace {

CardSize size(int w, int h, std::vector<double> rates)
{
    return {w, h, std::move(rates)};
}

// A webcam input of the kind vivid has: two raw formats, three sizes each.
CardModes webcam()
{
    // The rates differ by size on purpose: 1920 × 1080 has no 60, so a wish for 60 must fall back
    // there, and 640 × 480 has 59.94 to exercise the rounding.
    const std::vector<CardSize> sizes {size(1920, 1080, {30, 25}), size(1280, 720, {60, 30}),
                                       size(640, 480, {59.94, 30})};
    // Both formats share one list of sizes, so a change of format alone leaves the size and rate
    // lists with the same entries.
    return {{{"YUY2", 0, sizes}, {"NV12", 0, sizes}}};
}

QStringList labels(const QList<ChoiceItem> &items)
{
    QStringList out;
    for (const ChoiceItem &i : items)
        out << i.label;
    return out;
}

// Reads the texts the widget really shows, so the window tests compare what the user sees rather
// than what mode_lists returned.
QStringList labels(const GlassCombo &c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

QStringList labels(const GlassSegment &c)
{
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.itemText(i);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestWindowModes : public QObject
{
    Q_OBJECT

private slots:
    void lists_for_a_card_data();
    void lists_for_a_card();
    void saved_texts_data();
    void saved_texts();
    void the_lists_follow_the_chosen_card();
    void a_saved_size_the_fixed_lists_lack_is_asked_for();
    void a_colour_choice_reopens_nothing();
    void the_status_says_what_was_granted();
};

void TestWindowModes::lists_for_a_card_data()
{
    QTest::addColumn<CardModes>("offered");
    QTest::addColumn<VideoMode>("wanted");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<QStringList>("rates");
    QTest::addColumn<QString>("chosen"); // format, size and rate chosen, as their labels

    // The order counts: it is not by size, and the first entry of each fixed list is also the
    // fallback when a choice is not in it.
    const QStringList fixed_sizes {"1920 × 1080", "2560 × 1440", "3840 × 2160", "1280 × 720"};
    const QStringList fixed_rates {"60 fps", "50 fps", "30 fps"};
    QTest::newRow("a card that lists nothing: the fixed lists")
        << CardModes {} << VideoMode {"MJPG", 1280, 720, 50} << QStringList {"YUY2", "MJPG"}
        << fixed_sizes << fixed_rates << "MJPG 1280 × 720 50 fps";
    // The fallback here is the first entry, not the nearest: 24 gives 60 fps although 30 is
    // closer, and 640 × 480 gives 1920 × 1080 although 1280 × 720 is closer.
    QTest::newRow("nothing listed, a choice the fixed lists lack: their first")
        << CardModes {} << VideoMode {"NV12", 640, 480, 24} << QStringList {"YUY2", "MJPG"}
        << fixed_sizes << fixed_rates << "YUY2 1920 × 1080 60 fps";
    // The rates are those of the chosen size alone: 25 fps, offered at 1920 × 1080, must not
    // appear at 1280 × 720.
    QTest::newRow("what was asked, offered")
        << webcam() << VideoMode {"NV12", 1280, 720, 60} << QStringList {"YUY2", "NV12"}
        << QStringList {"1920 × 1080", "1280 × 720", "640 × 480"}
        << QStringList {"60 fps", "30 fps"} << "NV12 1280 × 720 60 fps";
    // Only the format is replaced at first; the size is kept. The rate then gives way too, because
    // 1920 × 1080 has 30 and 25, and 30 is the nearer to 60.
    QTest::newRow("a format the card lacks: its first preferred one")
        << webcam() << VideoMode {"MJPG", 1920, 1080, 60} << QStringList {"YUY2", "NV12"}
        << QStringList {"1920 × 1080", "1280 × 720", "640 × 480"}
        << QStringList {"30 fps", "25 fps"} << "YUY2 1920 × 1080 30 fps";
    // 1366 is 86 away from 1280 and 554 away from 1920, and the heights agree (48 against 312), so
    // 1280 × 720 wins.
    QTest::newRow("a size the card lacks: the nearest")
        << webcam() << VideoMode {"YUY2", 1366, 768, 60} << QStringList {"YUY2", "NV12"}
        << QStringList {"1920 × 1080", "1280 × 720", "640 × 480"}
        << QStringList {"60 fps", "30 fps"} << "YUY2 1280 × 720 60 fps";
    QTest::newRow("59.94 offered as 60")
        << webcam() << VideoMode {"YUY2", 640, 480, 60} << QStringList {"YUY2", "NV12"}
        << QStringList {"1920 × 1080", "1280 × 720", "640 × 480"}
        << QStringList {"60 fps", "30 fps"} << "YUY2 640 × 480 60 fps";
    const std::vector<CardSize> one {size(1280, 720, {60})};
    // The limit holds even against the wish: YU12 is fourth in order of preference, so it is
    // dropped although it was asked for, and the choice moves to NV12, the first one left.
    QTest::newRow("many formats: the preferred ones first, three at most")
        << CardModes {{{"BGR3", 0, one}, {"MJPG", 0, one}, {"YU12", 0, one}, {"NV12", 0, one}}}
        << VideoMode {"YU12", 1280, 720, 60} << QStringList {"NV12", "MJPG", "BGR3"}
        << QStringList {"1280 × 720"} << QStringList {"60 fps"} << "NV12 1280 × 720 60 fps";
    QTest::newRow("no rates told at a size: the fixed ones")
        << CardModes {{{"MJPG", 0, {size(1920, 1080, {})}}}} << VideoMode {"MJPG", 1920, 1080, 50}
        << QStringList {"MJPG"} << QStringList {"1920 × 1080"} << fixed_rates
        << "MJPG 1920 × 1080 50 fps";
}

void TestWindowModes::lists_for_a_card()
{
    QFETCH(CardModes, offered);
    QFETCH(VideoMode, wanted);
    QFETCH(QStringList, formats);
    QFETCH(QStringList, sizes);
    QFETCH(QStringList, rates);
    QFETCH(QString, chosen);
    const ModeLists l = mode_lists(offered, wanted);
    QCOMPARE(labels(l.formats), formats);
    QCOMPARE(labels(l.sizes), sizes);
    QCOMPARE(labels(l.rates), rates);
    // The chosen entries are indexes into the lists, so joining the labels found there checks
    // index and list together.
    QCOMPARE(l.formats[l.format].label + u' ' + l.sizes[l.size].label + u' '
                 + l.rates[l.rate].label,
             chosen);
    // The data behind a label must be the same size as its text: "1280 × 720" cut at the first
    // space gives 1280, compared with the stored width.
    QCOMPARE(l.sizes[l.size].data.toSize().width(),
             l.sizes[l.size].label.section(u' ', 0, 0).toInt());
}

void TestWindowModes::saved_texts_data()
{
    // Each flag says whether that one reader must accept the text. A text meant for one setting
    // must be refused by the other two.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("size");
    QTest::addColumn<bool>("rate");
    QTest::addColumn<bool>("format");
    QTest::newRow("a size") << "640 × 480" << true << false << false;
    QTest::newRow("a size written with an x") << "640 x 480" << false << false << false;
    QTest::newRow("a size past any card") << "99999 × 480" << false << false << false;
    QTest::newRow("a size of nothing") << "0 × 480" << false << false << false;
    QTest::newRow("a rate") << "25 fps" << false << true << false;
    QTest::newRow("a rate without its unit") << "25" << false << false << false;
    QTest::newRow("a rate of nothing") << "0 fps" << false << false << false;
    QTest::newRow("a format") << "NV12" << false << false << true;
    QTest::newRow("a format in small letters") << "nv12" << false << false << false;
    QTest::newRow("a format nobody decodes") << "H264" << false << false << false;
}

void TestWindowModes::saved_texts()
{
    QFETCH(QString, text);
    QFETCH(bool, size);
    QFETCH(bool, rate);
    QFETCH(bool, format);
    // Checks only that a text is accepted or refused, not the value read from it. The local flag
    // hides the helper function also called size.
    QCOMPARE(size_from_text(text).has_value(), size);
    QCOMPARE(rate_from_text(text).has_value(), rate);
    QCOMPARE(format_from_text(text).has_value(), format);
}

void TestWindowModes::the_lists_follow_the_chosen_card()
{
    WindowRig r;
    MainWindowDeps d = r.deps({{0, "Webcam"}, {2, "Carte"}});
    // The argument is the card's own index, not its row in the list: "Carte" is row 1 but index 2.
    d.card_modes = [](int index) { return index == 2 ? webcam() : CardModes {}; };
    MainWindow &w = r.open(std::move(d));
    // The first card lists nothing: the fixed lists stay.
    QTest::qWait(50);
    QCOMPARE(labels(*w.cb_codec), (QStringList {"YUY2", "MJPG"}));

    w.cb_device->setCurrentIndex(1);
    // The card's modes arrive some time after the choice, hence the wait. Once the format list has
    // changed, the other lists are checked without waiting, so they must be filled in the same
    // step.
    QTRY_COMPARE(labels(*w.cb_codec), (QStringList {"YUY2", "NV12"}));
    QCOMPARE(labels(*w.cb_res), (QStringList {"1920 × 1080", "1280 × 720", "640 × 480"}));
    QCOMPARE(w.cb_res->currentText(), QStringLiteral("1920 × 1080"));
    QCOMPARE(labels(*w.cb_fps), (QStringList {"30 fps", "25 fps"}));

    // Another size has rates of its own, and the choice goes to the worker.
    const size_t opened = r.ctl->open_count();
    w.cb_res->setCurrentIndex(2);
    // The rate list changes at once with the size (59.94 shows as 60), while the reopening is the
    // worker's and has to be waited for.
    QCOMPARE(labels(*w.cb_fps), (QStringList {"60 fps", "30 fps"}));
    QCOMPARE(w.capture_choice().width, 640);
    QTRY_COMPARE(r.ctl->open_count(), opened + 1);
    w.cb_codec->setCurrentIndex(1);
    QCOMPARE(w.capture_choice().codec, std::string("NV12"));
    QCOMPARE(w.cb_res->currentText(), QStringLiteral("640 × 480"));

    // The pattern has the fixed lists.
    w.cb_device->setCurrentIndex(2);
    // Row 2 is the pattern, which comes after the two cards; it is not the card whose index is 2.
    QTRY_COMPARE(labels(*w.cb_codec), (QStringList {"YUY2", "MJPG"}));
    QCOMPARE(labels(*w.cb_res).size(), 4);
}

void TestWindowModes::a_saved_size_the_fixed_lists_lack_is_asked_for()
{
    WindowRig r;
    {
        // The inner block destroys the settings object, which writes the file out before the
        // window is built and reads it.
        QSettings s(r.settings_path(), QSettings::IniFormat);
        s.setValue(QStringLiteral("device"), QStringLiteral("Carte"));
        s.setValue(QStringLiteral("resolution"), QStringLiteral("640 × 480"));
        s.setValue(QStringLiteral("codec"), QStringLiteral("NV12"));
        s.setValue(QStringLiteral("fps"), QStringLiteral("25 fps"));
    }
    MainWindowDeps d = r.deps({{2, "Carte"}});
    d.card_modes = [](int) { return webcam(); };
    MainWindow &w = r.open(std::move(d));
    // Asked for at the first opening, before the card's lists are known.
    const CaptureConfig c = w.capture_choice();
    // None of the saved size, format and rate is in the fixed lists, so these values can only come
    // from the saved texts, not from a list's current entry.
    QCOMPARE(c.width, 640);
    QCOMPARE(c.height, 480);
    QCOMPARE(c.codec, std::string("NV12"));
    QCOMPARE(c.fps, 25);
    // The card's lists keep it, the rate the nearest it has.
    QTRY_COMPARE(labels(*w.cb_codec), (QStringList {"YUY2", "NV12"}));
    QCOMPARE(w.cb_codec->currentText(), QStringLiteral("NV12"));
    QCOMPARE(w.cb_res->currentText(), QStringLiteral("640 × 480"));
    // At 640 × 480 the card has 60 and 30, and the saved 25 is nearer to 30.
    QCOMPARE(w.cb_fps->currentText(), QStringLiteral("30 fps"));
}

void TestWindowModes::a_colour_choice_reopens_nothing()
{
    WindowRig r;
    MainWindow &w = r.open(r.deps({{2, "Carte"}}));
    // Waits for the first opening, so that it cannot be mistaken below for one caused by the
    // colour choice.
    QTRY_COMPARE(r.ctl->open_count(), size_t(1));
    QCOMPARE(labels(*w.cb_matrix), (QStringList {"Auto", "BT.709", "BT.601"}));
    QCOMPARE(labels(*w.cb_range), (QStringList {"Auto", "Limitée", "Complète"}));
    w.cb_matrix->setCurrentIndex(2);
    w.cb_range->setCurrentIndex(1);
    QCOMPARE(w.capture_choice().colour_matrix, std::string("BT.601"));
    QCOMPARE(w.capture_choice().colour_range, std::string("Limitée"));
    // The choice is still due to be saved, though nothing is reopened.
    QVERIFY(w._save_timer.isActive());
    // Something that must not happen cannot be polled for, so a fixed wait gives the worker time
    // to reopen before the count is compared.
    QTest::qWait(100);
    QCOMPARE(r.ctl->open_count(), size_t(1));
}

void TestWindowModes::the_status_says_what_was_granted()
{
    WindowRig r;
    MainWindow &w = r.open();
    const QString granted
        = QStringLiteral("Accordé : YUY2 · 1280×720 (demandé : MJPG · 1920×1080)");
    w._on_status(QStringLiteral("Signal OK"));
    w._on_granted(granted);
    // The label shows the text in French typography, with a non-breaking space before the colon,
    // so the raw string would not be found in it.
    QVERIFY2(w.status_label->text().contains(french_spacing(granted)),
             qPrintable(w.status_label->text()));
    // The granted text is added after the worker's status and does not replace it.
    QVERIFY(w.status_label->text().startsWith(QStringLiteral("Signal OK")));
    // A new opening takes it away.
    w._on_status(QStringLiteral("Ouverture de la carte…"));
    QVERIFY(!w.status_label->text().contains(QStringLiteral("Accordé")));
}

// Supplies a main that creates the application object the widgets need. The .moc file is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestWindowModes)
#include "test_window_modes.moc"
