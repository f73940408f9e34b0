// Every screen of the window stands whole at every size the window can take: its smallest, the
// start size and sizes between. Whole means that no widget runs past its parent (the page's
// scrolled content only past the bottom, where the wheel reaches it), that no text is longer or
// taller than the label, button or row that shows it, and that the painted no-signal screen
// keeps its logo and texts inside the view.
#include "intro/onboarding.h"
#include "intro/option_row.h"
#include "legal/legal_overlay.h"
#include "support/window_rig.h"
#include "ui/app_font.h"
#include "ui/glass_button.h"
#include "ui/glass_panel.h"
#include "ui/no_signal_screen.h"
#include "video/video_view.h"
#include "window/window_place.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

namespace {

QString where(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (const auto *l = qobject_cast<const QLabel *>(w); l && !l->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(l->text().left(40));
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(b->text().left(40));
    const QRect g = w->geometry();
    return name
        + QStringLiteral(" at %1,%2 %3×%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

// The viewport a scroll area shows `w` in, when `w` is that scroll area's content.
const QAbstractScrollArea *scrolled_in(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    const auto *area
        = parent ? qobject_cast<const QAbstractScrollArea *>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent ? area : nullptr;
}

// The viewport that shows `w` when `w` lies inside a scroll area's content, below the content
// widget itself.
const QWidget *seen_through(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && p->parentWidget(); p = p->parentWidget()) {
        if (scrolled_in(p))
            return p->parentWidget();
    }
    return nullptr;
}

// What of `widget` is cut, or nothing.
QString cut(const QWidget *widget)
{
    const QRect g = widget->geometry();
    const QRect room = widget->parentWidget()->rect();
    if (const QAbstractScrollArea *area = scrolled_in(widget)) {
        // Scrolled content: down, as far as the scroll bar goes; across, within the viewport,
        // but for a margin the scroll bar may cover.
        const QScrollBar *bar = area->verticalScrollBar();
        const int reach = room.height() + bar->maximum();
        const int across = room.width() + (bar->isVisibleTo(area) ? bar->width() : 0);
        if (g.left() < 0 || g.width() > across || g.height() > reach)
            return QStringLiteral("runs past the viewport %1×%2 (reach %3)")
                .arg(room.width())
                .arg(room.height())
                .arg(reach);
    } else if (!room.contains(g)) {
        return QStringLiteral("runs past its parent %1×%2").arg(room.width()).arg(room.height());
    }
    if (const QWidget *viewport = seen_through(widget)) {
        const QRect seen(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        if (seen.left() < 0 || seen.right() > viewport->rect().right())
            return QStringLiteral("runs past the viewport across, %1 to %2 of %3")
                .arg(seen.left())
                .arg(seen.right())
                .arg(viewport->width());
    }
    if (const auto *l = qobject_cast<const QLabel *>(widget)) {
        const int wide = l->minimumSizeHint().width();
        int high = l->wordWrap() ? l->heightForWidth(l->width()) : -1;
        if (high < 0)
            high = l->sizeHint().height();
        if (wide > l->width() || high > l->height())
            return QStringLiteral("its text needs %1×%2").arg(wide).arg(high);
    } else if (const auto *row = qobject_cast<const OptionRow *>(widget)) {
        const int needs = row->fontMetrics().horizontalAdvance(row->text());
        const double room_x = option_row_label_rect(row->size()).width();
        if (needs > room_x)
            return QStringLiteral("its label needs %1 px of %2").arg(needs).arg(room_x);
    } else if (const auto *b = qobject_cast<const GlassButton *>(widget)) {
        // Clear of the capsule's round ends.
        const int needs = b->fontMetrics().horizontalAdvance(b->text()) + b->height();
        if (needs > b->width())
            return QStringLiteral("its text and ends need %1 px").arg(needs);
    }
    return QString();
}

// Every cut widget of `root` (a child of the view) as it shows, with what cuts it.
QStringList cuts(const QWidget *root)
{
    QStringList found;
    QList<const QWidget *> shown {root};
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isVisibleTo(root))
            shown.append(w);
    }
    for (const QWidget *w : shown) {
        if (const QString c = cut(w); !c.isEmpty())
            found << where(w) + QStringLiteral(": ") + c;
    }
    return found;
}

GlassButton *button(QWidget *root, const QString &text)
{
    for (GlassButton *b : root->findChildren<GlassButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

class TestWindowSizes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void the_window_keeps_its_smallest_size();
    void every_screen_is_whole_data();
    void every_screen_is_whole();
};

void TestWindowSizes::initTestCase()
{
    // What the program itself draws with: widths of texts depend on them.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(app_font());
}

void TestWindowSizes::the_window_keeps_its_smallest_size()
{
    WindowRig rig;
    MainWindow &w = rig.open();
    QCOMPARE(w.minimumSize(), MIN_WINDOW_SIZE);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(300, 200);
    QCOMPARE(w.size(), MIN_WINDOW_SIZE);
    w.resize(MIN_WINDOW_SIZE.width() - 1, 720);
    QCOMPARE(w.size(), QSize(MIN_WINDOW_SIZE.width(), 720));
    // The view gets all of it: the smallest window is the smallest view the screens fit.
    QCOMPARE(w.view->size(), QSize(MIN_WINDOW_SIZE.width(), 720));
}

void TestWindowSizes::every_screen_is_whole_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QSize>("size");
    const QList<std::pair<QByteArray, QSize>> sizes {
        {"smallest", MIN_WINDOW_SIZE},
        {"smallest, tall", QSize(MIN_WINDOW_SIZE.width(), 900)},
        {"a card's width", QSize(508, 286)},
        {"640 × 360", QSize(640, 360)},
        {"1280 × 720", QSize(1280, 720)},
    };
    for (const QByteArray screen :
         {"welcome", "source", "shortcuts", "panel", "legal", "no signal"}) {
        for (const auto &[name, size] : sizes)
            QTest::newRow(screen + ", " + name) << QString::fromLatin1(screen) << size;
    }
}

void TestWindowSizes::every_screen_is_whole()
{
    QFETCH(QString, screen);
    QFETCH(QSize, size);
    WindowRig rig;
    // Names as long as cards and sound inputs give them.
    MainWindow &w = rig.open(rig.deps({{0, "USB3.0 HD Video Capture Device"}, {1, "Cam Link 4K"}},
                                      {{{900, "Entrée numérique (Cam Link 4K)"}},
                                       {{901, "Haut-parleurs (Realtek High Definition Audio)"}}}));
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.view->size(), size);

    QWidget *root = nullptr;
    if (screen == QLatin1String("welcome") || screen == QLatin1String("source")
        || screen == QLatin1String("shortcuts")) {
        w.onboard->start();
        root = w.onboard;
        if (screen != QLatin1String("welcome"))
            QTest::mouseClick(w.onboard, Qt::LeftButton, {}, QPoint(4, 4));
        if (screen == QLatin1String("shortcuts")) {
            GlassButton *save = button(w.onboard, QStringLiteral("Enregistrer et continuer"));
            QVERIFY(save);
            save->click();
            QVERIFY(w.onboarded);
        }
    } else if (screen == QLatin1String("panel") || screen == QLatin1String("legal")) {
        w.toggle_panel();
        w.anim.setCurrentTime(w.anim.duration());
        root = w.glass;
        if (screen == QLatin1String("legal")) {
            w.legal->open_page();
            root = w.legal;
        }
    } else {
        // Painted, not laid out: its logo and texts must lie inside the view.
        w.nosignal->set_active(true);
        QVERIFY(w.nosignal->isVisible());
        QCOMPARE(w.nosignal->size(), size);
        const NoSignalLayout l = no_signal_layout(size.width(), size.height());
        QVERIFY(l.logo_pos.x() >= 0 && l.logo_pos.y() >= 0);
        QVERIFY2(l.hint_band.bottom() <= size.height(),
                 qPrintable(QString::number(l.hint_band.bottom())));
        QFont title = w.nosignal->font();
        title.setPointSizeF(NoSignalScreen::TITLE_POINTS);
        title.setBold(true);
        QFont hint = w.nosignal->font();
        hint.setPointSizeF(NoSignalScreen::HINT_POINTS);
        for (const auto &[font, text] :
             {std::pair {title, NoSignalScreen::TITLE}, std::pair {hint, NoSignalScreen::HINT}}) {
            const int needs = QFontMetrics(font).horizontalAdvance(text);
            QVERIFY2(needs <= size.width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px").arg(text).arg(needs)));
        }
        return;
    }
    // The layouts a page change or a resize posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(root->isVisible());
    QCOMPARE(root->parentWidget(), w.view);
    const QStringList found = cuts(root);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestWindowSizes)
#include "test_window_sizes.moc"
