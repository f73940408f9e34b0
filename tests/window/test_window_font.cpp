// The interface's typeface: on this system the fallback family is the one used, and in it every
// row label of the open panel stands on one line in a window of the start size, and every label of
// a segmented control within its segment.
#include "support/window_rig.h"
#include "ui/app_font.h"
#include "ui/glass_combo.h"
#include "ui/glass_panel.h"
#include "ui/glass_segment.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

class TestWindowFont : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void the_fallback_family_is_installed_and_used();
    void no_panel_row_label_wraps();
    void every_segment_label_fits_its_segment();
};

void TestWindowFont::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(app_font());
}

void TestWindowFont::the_fallback_family_is_installed_and_used()
{
    // Windows has the first; here the second must be found, not a substitute of the system's.
    const QString used = QFontInfo(QApplication::font()).family();
    QCOMPARE(used, APP_FONT_FAMILIES.at(1));
}

void TestWindowFont::no_panel_row_label_wraps()
{
    WindowRig r;
    // Long device names, as cards and sound inputs have them.
    MainWindow &w = r.open(r.deps({{0, "USB3.0 HD Video Capture Device"}},
                                  {{{900, "Entrée numérique (Cam Link 4K)"}},
                                   {{901, "Haut-parleurs (Realtek High Definition Audio)"}}}));
    w.resize(1280, 720);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.toggle_panel();
    QTRY_VERIFY(w.anim.state() != QAbstractAnimation::Running);
    QCoreApplication::processEvents();

    // A row is a label beside a list or a segmented control.
    int rows = 0;
    for (QLabel *label : w.glass->findChildren<QLabel *>()) {
        const QWidget *row = label->parentWidget();
        if (!label->wordWrap()
            || (row->findChildren<GlassCombo *>(Qt::FindDirectChildrenOnly).isEmpty()
                && row->findChildren<GlassSegment *>(Qt::FindDirectChildrenOnly).isEmpty()))
            continue;
        ++rows;
        const QFontMetrics fm(label->font());
        QVERIFY2(label->height() < 2 * fm.height(),
                 qPrintable(QStringLiteral("\"%1\" is %2 px high, a line %3 px; it needs %4 px of "
                                           "%5")
                                .arg(label->text())
                                .arg(label->height())
                                .arg(fm.height())
                                .arg(fm.horizontalAdvance(label->text()))
                                .arg(label->contentsRect().width())));
    }
    // The rows of the source, sound and picture groups were all looked at.
    QCOMPARE(rows, 10);
}

// A segmented control draws each label centred in its segment, cut at the segment's edges: the
// longest ("Pixels nets") must stand whole in half the row's control.
void TestWindowFont::every_segment_label_fits_its_segment()
{
    WindowRig r;
    MainWindow &w = r.open();
    const QList<GlassSegment *> segments = w.glass->findChildren<GlassSegment *>();
    QVERIFY(segments.contains(w.cb_scaling));
    for (const GlassSegment *s : segments) {
        const double room = segment_pill_rect(s->width(), s->height(), s->count(), 0).width();
        const QFontMetrics fm(s->font());
        for (int i = 0; i < s->count(); ++i)
            QVERIFY2(fm.horizontalAdvance(s->itemText(i)) < room,
                     qPrintable(QStringLiteral("\"%1\" needs %2 px of %3")
                                    .arg(s->itemText(i))
                                    .arg(fm.horizontalAdvance(s->itemText(i)))
                                    .arg(room)));
    }
}

QTEST_MAIN(TestWindowFont)
#include "test_window_font.moc"
