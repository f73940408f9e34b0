/*
 * Tests a horizontal slider whose knob grows under the mouse, starting with the two functions that
 * convert between a pixel and a value. The widget then receives synthetic mouse, enter, leave and
 * wheel events, and its value, drag state and the growth animation's end value are compared. Last,
 * it is painted into an image and single pixels are checked against computed greys. Events go
 * straight to the widget, so a test must send them in the order a real mouse would: press before
 * move, and release to end the drag.
 */
#include "ui/glass_slider.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

// `button` is the one that caused the event and `buttons` those held once it has happened. A move
// therefore carries NoButton with the held button in the second argument.
void send_mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget *w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    send_mouse(w, QEvent::MouseButtonPress, pos, button, button);
}

void release(QWidget *w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    // By the time of a release its button is no longer held, hence NoButton in the state.
    send_mouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

void enter(QWidget *w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Tells whether the knob is heading for its large (1.0) or resting (0.0) size, without waiting for
// the animation to get there.
double grow_target(GlassSlider &s)
{
    return s.grow().animation().endValue().toDouble();
}

// Renders over black by default, so that every painted alpha shows as a grey level.
QImage render(QWidget &w, QColor background = Qt::black)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    // Leaving out DrawWindowBackground keeps the palette's background from covering the chosen
    // fill.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace

class TestGlassSlider : public QObject
{
    Q_OBJECT

private slots:
    // The track leaves 9 pixels free at each end, so a width of 218 gives a span of 200. x is cut
    // to a whole pixel first, and only then is the value rounded: 10.9 becomes 10, and (10 - 9) /
    // 200 * 300 = 1.5 gives 2, where the uncut 1.9 would give 2.85 and so 3.
    void value_at_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("value");

        QTest::newRow("middle") << 200 << 0 << 150 << 100.0 << 75;
        QTest::newRow("left of the track") << 200 << 0 << 150 << 5.0 << 0;
        QTest::newRow("right of the track") << 200 << 0 << 150 << 195.0 << 150;
        QTest::newRow("a half goes up") << 218 << 0 << 300 << 10.0 << 2;
        // Cut to 9, exactly the track's start, this gives 0; uncut, 0.5 / 200 * 300 = 0.75 would
        // round to 1.
        QTest::newRow("fraction truncated to the track's start") << 218 << 0 << 300 << 9.5 << 0;
        QTest::newRow("fraction truncated, not rounded") << 218 << 0 << 300 << 10.9 << 2;
        QTest::newRow("end of the track") << 218 << 0 << 300 << 209.0 << 300;
        QTest::newRow("negative minimum") << 218 << -100 << 100 << 109.0 << 0;
        QTest::newRow("far left") << 218 << -100 << 100 << -50.0 << -100;
        // Here the span would be 10 - 18 = -8. The result must still lie in the range, with x =
        // 10, one pixel past the pad, at the maximum.
        QTest::newRow("narrower than the pads") << 10 << 0 << 10 << 10.0 << 10;
        QTest::newRow("empty range") << 218 << 5 << 5 << 150.0 << 5;
    }

    void value_at()
    {
        QFETCH(int, width);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(double, x);
        QFETCH(int, value);
        QCOMPARE(slider_value_at(width, minimum, maximum, x), value);

        // The widget's own method must agree with the free function once its size and range are
        // set.
        GlassSlider s;
        s.resize(width, GlassSlider::HEIGHT);
        s.setRange(minimum, maximum);
        QCOMPARE(s._value_at(x), value);
    }

    // The reverse conversion is not rounded to pixels: value 1 of 300 sits at 9.67. When minimum
    // equals maximum there is no range to divide by, and the knob stays at the track's start.
    void knob_x_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("x");

        // 218 pixels wide: the track spans 200 from x = 9.
        QTest::newRow("minimum") << 0 << 300 << 0 << 9.0;
        QTest::newRow("maximum") << 0 << 300 << 300 << 209.0;
        QTest::newRow("fractional") << 0 << 300 << 1 << 9.0 + 200.0 / 300.0;
        QTest::newRow("minimum equals maximum") << 7 << 7 << 7 << 9.0;
    }

    void knob_x()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(double, x);
        QCOMPARE(slider_knob_x(218, minimum, maximum, value), x);
    }

    void conventions()
    {
        GlassSlider s(40);
        QCOMPARE(s.orientation(), Qt::Horizontal);
        QCOMPARE(s.default_value(), 40);
        QCOMPARE(s.minimumHeight(), 22);
        QCOMPARE(s.maximumHeight(), 22);
        QCOMPARE(s.focusPolicy(), Qt::NoFocus);
        QCOMPARE(s.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(GlassSlider().default_value(), 0);

        QWidget parent;
        // The parent owns the child and deletes it at the end of the scope, so the child needs no
        // delete of its own.
        auto *child = new GlassSlider(3, &parent);
        QCOMPARE(child->parentWidget(), &parent);
    }

    void press_sets_value_and_drag_follows()
    {
        GlassSlider s;
        s.resize(200, 22);
        s.setRange(0, 150);
        QSignalSpy changed(&s, &QSlider::valueChanged);

        // The track runs from 9 to 191, so x = 100 is (100 - 9) / 182 = 0.5 of the range: 75 of
        // 150.
        press(&s, QPointF(100, 11));
        QVERIFY(s.dragging());
        QVERIFY(s.isSliderDown());
        QCOMPARE(s.value(), 75);
        QCOMPARE(grow_target(s), 1.0);

        // Both moves end beyond the track, the second even outside the widget. The drag goes on
        // there, with the value held at the nearer end.
        send_mouse(&s, QEvent::MouseMove, QPointF(195, 11), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(s.value(), 150);
        send_mouse(&s, QEvent::MouseMove, QPointF(-30, 11), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(s.value(), 0);
        // One signal for each of 75, 150 and 0.
        QCOMPARE(changed.count(), 3);

        release(&s, QPointF(-30, 11));
        QVERIFY(!s.dragging());
        QVERIFY(!s.isSliderDown());

        // Without a drag, moves change nothing.
        send_mouse(&s, QEvent::MouseMove, QPointF(100, 11), Qt::NoButton, Qt::NoButton);
        // x = 100 would give 75 again if the release had not ended the drag.
        QCOMPARE(s.value(), 0);
    }

    void other_buttons_do_not_drag_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void other_buttons_do_not_drag()
    {
        QFETCH(Qt::MouseButton, button);
        GlassSlider s;
        s.resize(200, 22);
        s.setRange(0, 150);
        s.setValue(10);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(100, 11), s.mapToGlobal(QPointF(100, 11)),
                      button, button, Qt::NoModifier);
        // Cleared beforehand so that the check below proves the slider accepted the press itself,
        // though it does nothing else with it.
        e.ignore();
        QApplication::sendEvent(&s, &e);
        QVERIFY(e.isAccepted());
        // A left press at this spot would have set 75.
        QCOMPARE(s.value(), 10);
        QVERIFY(!s.dragging());
        QVERIFY(!s.isSliderDown());
        QVERIFY(!s.grow().running());
    }

    // The slider measures 200 by 22, so x = 260 and y = 40 each fall outside in one direction. No
    // leave event is sent: the release has to decide from its own position.
    void release_shrinks_knob_only_outside_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("target");
        QTest::newRow("over the slider") << QPointF(150, 11) << 1.0;
        QTest::newRow("right of it") << QPointF(260, 11) << 0.0;
        QTest::newRow("below it") << QPointF(100, 40) << 0.0;
    }

    void release_shrinks_knob_only_outside()
    {
        QFETCH(QPointF, at);
        QFETCH(double, target);
        GlassSlider s;
        s.resize(200, 22);
        s.setRange(0, 150);
        enter(&s);
        press(&s, QPointF(100, 11));
        release(&s, at);
        QCOMPARE(grow_target(s), target);
    }

    // A leave during a drag must not shrink the knob, as the pointer may wander off while the
    // button is held. Releasing over the slider keeps it large as well, and only the leave after
    // that shrinks it.
    void leave_during_drag_keeps_knob_large()
    {
        GlassSlider s;
        s.resize(200, 22);
        enter(&s);
        QCOMPARE(grow_target(s), 1.0);
        press(&s, QPointF(100, 11));
        leave(&s);
        QCOMPARE(grow_target(s), 1.0);
        release(&s, QPointF(100, 11));
        leave(&s);
        QCOMPARE(grow_target(s), 0.0);
        QCOMPARE(s.grow().duration_ms(), 140);
    }

    void double_click_restores_default_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    // The default comes from the constructor and is separate from the value set later. Were the
    // double click taken as an ordinary press, x = 180 would give 141, so 25 can only be the
    // default.
    void double_click_restores_default()
    {
        QFETCH(Qt::MouseButton, button);
        GlassSlider s(25);
        s.resize(200, 22);
        s.setRange(0, 150);
        s.setValue(120);
        send_mouse(&s, QEvent::MouseButtonDblClick, QPointF(180, 11), button, button);
        QCOMPARE(s.value(), 25);
    }

    void wheel_goes_to_the_page()
    {
        // A plain QWidget ignores wheel events by default, so the page does not accept the event
        // in the slider's place.
        QWidget page;
        auto *s = new GlassSlider(0, &page);
        s->setGeometry(0, 0, 200, 22);
        s->setRange(0, 150);
        s->setValue(60);
        QWheelEvent e(QPointF(100, 11), s->mapToGlobal(QPointF(100, 11)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &e);
        QCOMPARE(s->value(), 60);
        // Ignored, so that the application passes it on to the page.
        QVERIFY(!e.isAccepted());
    }

    void paints_fill_track_and_knob()
    {
        GlassSlider s;
        s.resize(218, 22);
        s.setRange(0, 100);
        s.setValue(50); // knob centre at x = 109
        const QImage rest = render(s);
        // The knob is opaque white at its centre, hiding the track and the fill beneath it.
        QCOMPARE(rest.pixelColor(109, 11), QColor(Qt::white));
        // The filled part lies over the track.
        const int filled = 56 + (255 - 56) * 235 / 255;
        QVERIFY(qAbs(qGray(rest.pixel(95, 11)) - filled) <= 2);
        QVERIFY(qAbs(qGray(rest.pixel(130, 11)) - 56) <= 2); // rest of the track
        QCOMPARE(rest.pixelColor(130, 5), QColor(Qt::black)); // above the track

        // Just beyond the resting knob's radius, inside the enlarged one.
        QVERIFY(qGray(rest.pixel(116, 11)) < 120);
        // Sets the growth at once, without an animation, so the next render already shows the
        // large knob.
        s.grow().set(1.0);
        QCOMPARE(render(s).pixelColor(116, 11), QColor(Qt::white));
    }

    void knob_casts_its_shadow_below()
    {
        GlassSlider s;
        s.resize(218, 22);
        s.setRange(0, 100);
        s.setValue(50); // knob centre (109, 11), radius 7: it spans rows 4 to 17
        // On white the knob itself cannot be seen, which leaves the shadow as what darkens the
        // pixels above and below it.
        const QImage img = render(s, Qt::white);
        // Black at alpha 70, one pixel lower than the knob: the row below the knob is darkened,
        // the row above it is not.
        QVERIFY2(qAbs(qGray(img.pixel(109, 18)) - (255 - 70)) <= 6,
                 qPrintable(QString::number(qGray(img.pixel(109, 18)))));
        QCOMPARE(img.pixelColor(109, 3), QColor(Qt::white));
        // Moved down by one, the shadow covers rows 5 to 18, so it has ended by this row.
        QCOMPARE(img.pixelColor(109, 19), QColor(Qt::white));
    }

    // With no range there is no fraction to compute. The knob is drawn at x = 9, and the track
    // beyond it shows the unfilled grey.
    void empty_range_draws_knob_at_track_start()
    {
        GlassSlider s;
        s.resize(218, 22);
        s.setRange(4, 4);
        s.setValue(4);
        const QImage img = render(s);
        QCOMPARE(img.pixelColor(9, 11), QColor(Qt::white));
        QVERIFY(qAbs(qGray(img.pixel(40, 11)) - 56) <= 2);
    }
};

// This file has its own main(), so it builds into a test program separate from the other tests.
QTEST_MAIN(TestGlassSlider)
#include "test_glass_slider.moc"
