/*
 * Tests a row of labelled segments with a sliding pill, first through its free geometry and alpha
 * functions, then through the widget itself. The widget is never shown: events are sent to it
 * directly and it is painted into an image. The pill's animation is read by its end value or moved
 * by hand to a given time, so no test waits for a clock. Tests that need a widget build their own,
 * so no state passes between them and their order does not matter.
 */
#include "ui/glass_segment.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

// Acceptance is checked for every press, so one that changes nothing, such as a right click or a
// click on an empty widget, must be accepted too. A failed QVERIFY returns from this helper only:
// the calling test runs on, already marked as failed.
void send_press(QWidget *w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button,
                  Qt::NoModifier);
    // A new event starts out accepted. Without this, a handler that never touched the flag would
    // pass the check below.
    e.ignore();
    QApplication::sendEvent(w, &e);
    QVERIFY(e.isAccepted());
}

// DrawChildren alone leaves out the window background, so whatever the widget does not paint stays
// black and white at alpha 24 reads as grey 24.
QImage render(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The codec choice of the panel, 180 wide.
void fill_codecs(GlassSegment &s)
{
    // The x coordinates used in the tests depend on this width: 180 less an inset of 2 on each
    // side leaves 176, so two segments take 88 each and meet at x = 90.
    s.resize(180, GlassSegment::HEIGHT);
    s.addItem("YUY2", "YUY2");
    s.addItem("MJPG", "MJPG");
}

// The end value is set as soon as a slide starts, while the pill's current value only gets there
// as the animation's time advances.
double pill_target(GlassSegment &s)
{
    return s.pill().animation().endValue().toDouble();
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the test it is named after, which then runs once per row.
class TestGlassSegment : public QObject
{
    Q_OBJECT

private slots:
    void conventions()
    {
        GlassSegment s;
        QCOMPARE(s.minimumHeight(), 30);
        QCOMPARE(s.maximumHeight(), 30);
        QCOMPARE(s.focusPolicy(), Qt::NoFocus);
        QCOMPARE(s.cursor().shape(), Qt::PointingHandCursor);
    }

    void wheel_goes_to_the_page()
    {
        GlassSegment s;
        fill_codecs(s);
        QSignalSpy spy(&s, &GlassSegment::currentIndexChanged);
        // One notch down over the second segment: a widget that reacted to the wheel, by direction
        // or by position, would have somewhere to go from index 0.
        QWheelEvent e(QPointF(135, 15), s.mapToGlobal(QPointF(135, 15)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s, &e);
        QVERIFY(!e.isAccepted());
        QCOMPARE(s.currentIndex(), 0);
        QCOMPARE(spy.count(), 0);
    }

    // Positions outside the widget clamp to the nearest segment. With three segments each takes
    // 176 / 3 = 58.67, so the last starts at 2 + 117.33 = 119.33 and x = 121 falls in it.
    void segment_at_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("segment");

        QTest::newRow("left edge") << 180.0 << 2 << 1.0 << 0;
        QTest::newRow("end of the first") << 180.0 << 2 << 89.0 << 0;
        QTest::newRow("start of the second") << 180.0 << 2 << 91.0 << 1;
        QTest::newRow("right edge") << 180.0 << 2 << 179.0 << 1;
        QTest::newRow("left of the widget") << 180.0 << 2 << -40.0 << 0;
        QTest::newRow("right of the widget") << 180.0 << 2 << 400.0 << 1;
        QTest::newRow("three, middle") << 180.0 << 3 << 90.0 << 1;
        QTest::newRow("three, last") << 180.0 << 3 << 121.0 << 2;
        // The insets take 4 of these 3 pixels, so the inner width is negative; the result must
        // still be a valid index.
        QTest::newRow("narrower than the insets") << 3.0 << 2 << 2.5 << 0;
        QTest::newRow("one") << 180.0 << 1 << 170.0 << 0;
    }

    void segment_at()
    {
        QFETCH(double, width);
        QFETCH(int, count);
        QFETCH(double, x);
        QFETCH(int, segment);
        // The leading :: is needed because this slot has the same name as the free function and
        // hides it inside the class.
        QCOMPARE(::segment_at(width, count, x), segment);
    }

    // The pill's left edge is 2 + position * segment width, and position may be fractional during
    // a slide: 2 + 0.5 * 88 = 46. With no items the width is not divided by the count.
    void pill_rect_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("position");
        QTest::addColumn<QRectF>("rect");

        QTest::newRow("first of two") << 2 << 0.0 << QRectF(2, 2, 88, 26);
        QTest::newRow("second of two") << 2 << 1.0 << QRectF(90, 2, 88, 26);
        QTest::newRow("halfway") << 2 << 0.5 << QRectF(46, 2, 88, 26);
        QTest::newRow("empty: whole inner width") << 0 << 0.0 << QRectF(2, 2, 176, 26);
        QTest::newRow("third of three") << 3 << 2.0 << QRectF(2 + 352.0 / 3, 2, 176.0 / 3, 26);
    }

    void pill_rect()
    {
        QFETCH(int, count);
        QFETCH(double, position);
        QFETCH(QRectF, rect);
        QCOMPARE(segment_pill_rect(180, 30, count, position), rect);
    }

    // The alpha goes from 150 up to 240 as the pill comes within one segment of the label. At
    // position 0.25, label 0 is 0.25 away and gets 150 + 90 * 0.75 = 217.5, cut to 217. Beyond a
    // distance of one it stays at 150.
    void label_alpha_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("alpha");

        QTest::newRow("under the pill") << 1.0 << 1 << 240;
        QTest::newRow("next to it") << 1.0 << 0 << 150;
        QTest::newRow("two away") << 0.0 << 2 << 150;
        QTest::newRow("halfway, left") << 0.5 << 0 << 195;
        QTest::newRow("halfway, right") << 0.5 << 1 << 195;
        QTest::newRow("truncated, not rounded") << 0.25 << 0 << 217; // 217.5
        QTest::newRow("a quarter past") << 0.25 << 1 << 172; // 172.5
    }

    void label_alpha()
    {
        QFETCH(double, position);
        QFETCH(int, index);
        QFETCH(int, alpha);
        QCOMPARE(segment_label_alpha(position, index), alpha);
    }

    // With no items the current index is still 0, not -1, so callers must look at count() to tell
    // an empty widget from one showing its first item.
    void empty_segment()
    {
        GlassSegment s;
        QCOMPARE(s.count(), 0);
        QCOMPARE(s.currentIndex(), 0);
        QCOMPARE(s.currentText(), QString());
        QVERIFY(!s.currentData().isValid());
        QCOMPARE(s.findText(""), -1);

        QSignalSpy spy(&s, &GlassSegment::currentIndexChanged);
        s.resize(180, 30);
        // With no segment to hit, the press must neither change the index nor emit anything.
        send_press(&s, QPointF(100, 15));
        s.setCurrentIndex(0);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(s.currentIndex(), 0);
    }

    // The first item becomes current simply because the index is already 0. The spy is set up
    // before filling, so a signal from any of the three additions would be counted.
    void adding_chooses_nothing()
    {
        GlassSegment s;
        QSignalSpy spy(&s, &GlassSegment::currentIndexChanged);
        fill_codecs(s);
        s.addItem("Sans données");
        QCOMPARE(spy.count(), 0);
        QCOMPARE(s.count(), 3);
        QCOMPARE(s.currentIndex(), 0);
        QCOMPARE(s.currentText(), QString("YUY2"));
        QCOMPARE(s.currentData().toString(), QString("YUY2"));
        QCOMPARE(s.itemData(1).toString(), QString("MJPG"));
        // An item added without data gives an invalid QVariant, not its text.
        QVERIFY(!s.itemData(2).isValid());
        QVERIFY(!s.pill().running());
    }

    void find_text_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << "YUY2" << 0;
        QTest::newRow("second") << "MJPG" << 1;
        QTest::newRow("case matters") << "mjpg" << -1;
        QTest::newRow("whole text only") << "MJP" << -1;
        QTest::newRow("first of duplicates") << "Double" << 2;
    }

    void find_text()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        GlassSegment s;
        fill_codecs(s);
        // Same text with different data, at indexes 2 and 3: the search stops at the first.
        s.addItem("Double", 1);
        s.addItem("Double", 2);
        QCOMPARE(s.findText(text), index);
    }

    // With two items only 0 and 1 are valid. An index out of range is dropped, not clamped: 2
    // leaves the widget on 0 instead of choosing 1.
    void set_current_index_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("changes");
        QTest::newRow("another") << 1 << true;
        QTest::newRow("the current one") << 0 << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("past the end") << 2 << false;
    }

    void set_current_index()
    {
        QFETCH(int, index);
        QFETCH(bool, changes);
        GlassSegment s;
        fill_codecs(s);
        QSignalSpy spy(&s, &GlassSegment::currentIndexChanged);
        s.setCurrentIndex(index);
        QCOMPARE(spy.count(), changes ? 1 : 0);
        QCOMPARE(s.currentIndex(), changes ? index : 0);
        // The slide starts inside setCurrentIndex, so it is already running here although no event
        // loop has turned.
        QCOMPARE(s.pill().running(), changes);
        if (changes) {
            QCOMPARE(spy.at(0).at(0).toInt(), index);
            QCOMPARE(pill_target(s), double(index));
            QCOMPARE(s.pill().duration_ms(), 220);
            QCOMPARE(s.currentText(), QString("MJPG"));
        }
    }

    // Blocking signals silences the notification only. The index and the pill still move, so the
    // slide must not depend on the widget's own signal.
    void blocked_signals_still_slide()
    {
        GlassSegment s;
        fill_codecs(s);
        QSignalSpy spy(&s, &GlassSegment::currentIndexChanged);
        s.blockSignals(true);
        s.setCurrentIndex(1);
        s.blockSignals(false);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(s.currentIndex(), 1);
        QCOMPARE(pill_target(s), 1.0);
    }

    // A second choice made during a slide starts from the pill's present position. Starting from
    // the segment chosen before, 2.0 here, would make the pill jump.
    void pill_slides_from_where_it_is()
    {
        GlassSegment s;
        fill_codecs(s);
        s.addItem("AUTO");
        s.setCurrentIndex(2);
        s.pill().animation().setCurrentTime(110); // partway there
        const double partway = s.pill().value();
        QVERIFY(partway > 0.0 && partway < 2.0);
        s.setCurrentIndex(1);
        QCOMPARE(s.pill().animation().startValue().toDouble(), partway);
        s.pill().animation().setCurrentTime(220);
        QCOMPARE(s.pill().value(), 1.0);
    }

    void press_chooses_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("index");
        QTest::newRow("first, left edge") << 1.0 << Qt::LeftButton << 0;
        QTest::newRow("first, end") << 89.0 << Qt::LeftButton << 0;
        QTest::newRow("second, start") << 91.0 << Qt::LeftButton << 1;
        QTest::newRow("second, right edge") << 179.0 << Qt::LeftButton << 1;
        // x = 150 lies in the second segment, so staying on 0 shows that the button was turned
        // down, not that the press missed.
        QTest::newRow("right button") << 150.0 << Qt::RightButton << 0;
        QTest::newRow("middle button") << 150.0 << Qt::MiddleButton << 0;
    }

    void press_chooses()
    {
        QFETCH(double, x);
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, index);
        GlassSegment s;
        fill_codecs(s);
        QSignalSpy spy(&s, &GlassSegment::currentIndexChanged);
        send_press(&s, QPointF(x, 15), button);
        QCOMPARE(s.currentIndex(), index);
        // Index 0 is current from the start, so pressing it again emits nothing.
        QCOMPARE(spy.count(), index == 0 ? 0 : 1);
    }

    void paints_pill_under_chosen_segment()
    {
        GlassSegment s;
        s.resize(180, 30);
        // Both points are close to the middle of their segment, on a row inside the pill, which
        // spans y = 2 to 28.
        const QPoint first(45, 5), second(135, 5); // above the labels
        const QImage empty = render(s);
        // One pill across the whole track when there is nothing to choose.
        QVERIFY(qAbs(qGray(empty.pixel(first)) - qGray(empty.pixel(second))) <= 1);
        QVERIFY(qGray(empty.pixel(first)) >= 60);

        // Adding items narrows the pill from the full 176 to 88, so the second point loses it.
        fill_codecs(s);
        const QImage at_first = render(s);
        QVERIFY(qGray(at_first.pixel(first)) - qGray(at_first.pixel(second)) >= 40);
        QVERIFY(qGray(at_first.pixel(second)) <= 10); // black track only

        s.setCurrentIndex(1);
        // Moves the slide to its end, since no event loop runs to advance it.
        s.pill().animation().setCurrentTime(220);
        const QImage at_second = render(s);
        QVERIFY(qGray(at_second.pixel(second)) - qGray(at_second.pixel(first)) >= 40);
        QCOMPARE(at_second.pixel(second), at_first.pixel(first));
        QCOMPARE(at_second.pixelColor(0, 0), QColor(Qt::black)); // outside the capsule
        // The track's 1-pixel outline, white at alpha 24, on its top row; its black fill adds
        // nothing over black.
        QVERIFY(qAbs(qGray(at_second.pixel(45, 0)) - 24) <= 2);
    }

    // Both labels have the same text, so glyph shape cannot account for a difference in
    // brightness.
    void paints_labels_lit_under_the_pill()
    {
        GlassSegment s;
        s.resize(180, 30);
        s.addItem("I");
        s.addItem("I");
        // Brightest text pixel of each label.
        const auto brightest = [&](int segment) {
            const QImage img = render(s);
            int best = 0;
            for (int y = 6; y < 24; ++y)
                for (int x = 2 + 88 * segment; x < 2 + 88 * (segment + 1); ++x)
                    best = std::max(best, qGray(img.pixel(x, y)));
            return best;
        };
        const int lit = brightest(0);
        const int dim = brightest(1);
        // The label alphas are 240 under the pill and 150 beside it; asking for a gap of 40 leaves
        // room for antialiased strokes that never reach full coverage.
        QVERIFY2(lit > dim + 40, qPrintable(QString("%1 %2").arg(lit).arg(dim)));
    }
};

// Supplies main() with the application object widgets need. As the Q_OBJECT class is declared in a
// .cpp file, its moc output has to be included after it, or the meta-object code would be missing
// at link time.
QTEST_MAIN(TestGlassSegment)
#include "test_glass_segment.moc"
