#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

// What plain labels paint, kept as images and laid in place of their paint while their look
// stays the same: over the open panel's glass every new backdrop repaints each of its labels,
// and each paint lays its text out anew. A label is captured after a paint that found its look
// changed (its text, size, font, palette, state, alignment…), at the next turn of the event loop,
// outside any paint: until then it paints itself.
//
// Only labels of the class itself whose styled background, if any, paints nothing (a style
// sheet's "background: transparent"): the background's paint comes before the label's own and
// cannot be left out of it. And only where the label lands on whole device pixels at its own
// pixel ratio. GUI thread only; owned by its parent.
class LabelCache : public QObject
{
    Q_OBJECT

public:
    explicit LabelCache(QObject *parent = nullptr);

    // Keeps the plain labels among `root`'s descendants from now on.
    void keep(QWidget *root);

    // How many captures were made (for tests).
    int captures() const { return _captures; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Kept
    {
        QByteArray look;
        QImage image;
        bool painted_background = false; // as last captured
    };
    static QByteArray _look(const QLabel &label);
    void _capture();

    QHash<const QObject *, Kept> _kept;
    QList<QPointer<QLabel>> _due;
    QLabel *_capturing = nullptr;
    int _captures = 0;
};
