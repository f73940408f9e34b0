#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Fits a first start's window, frame included, into its screen's free area. The start size is
// chosen before the window has a frame, and the frame (title bar and borders drawn by the
// desktop) is known only once the window is mapped: a start size as large as the free area ran
// past it by the frame. At the window's first exposure, if it still has the start size `start`
// and is neither maximised nor full screen, and its frame does not lie within the free area, the
// window is resized (and moved where the platform places windows) once, by
// framed_start_geometry; then this deletes itself.
// Owned by the window it fits; GUI thread only. Logical pixels.
class FrameFit : public QObject
{
    Q_OBJECT

public:
    FrameFit(QWidget *window, QSize start);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _fit();

    QWidget *_window;
    QSize _start;
};
