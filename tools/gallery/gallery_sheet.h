#pragma once

#include "video/video_view.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class GlassPanel;
class QLabel;

// One page of the widget gallery: a video view showing a frame of the demonstration pattern with
// its blur on, a glass panel over most of it, and a grid of captioned cells on the panel where
// controls are placed in chosen states. Saving renders the whole view as the window would.
// GUI thread only; logical pixels, rendered at the screen's device-pixel ratio.
class GallerySheet
{
public:
    static constexpr int MARGIN = 24; // view edge to panel
    static constexpr int PAD = 20; // panel edge to the first cell
    static constexpr int CAPTION_H = 18;

    GallerySheet(const QString &title, QSize size, int columns, int cell_h);

    VideoView &view() { return _view; }
    // The panel's glass, or the view itself when the sheet shows surfaces directly on the video.
    QWidget *page() const;
    void hide_panel();

    // Places `w` (a child of page(), already at its final size) in cell (column, row) with
    // `text` as its caption below it (a fractional column splits the row differently), returning
    // the cell's top-left corner in page coordinates. A control taller than its cell pushes its
    // caption below it; a caption longer than the cell, or than a wider control, wraps.
    QPoint place(QWidget *w, double column, int row, const QString &text);
    // A caption on page() whose top-left corner is `at`, wrapped to `room` pixels if longer.
    QLabel *caption(const QString &text, QPoint at, int room);
    int cell_w() const { return _cell_w; }
    int cell_h() const { return _cell_h; }

    // Shows the sheet off screen and lets layouts and pending resizes settle, for states that
    // need the final geometry (a scroll position).
    void settle();
    // Lays the sheet out, renders it and writes `folder`/`name`. False when the file could not
    // be written.
    bool save(const QString &folder, const QString &name);

private:
    VideoView _view;
    GlassPanel *_panel;
    int _cell_w;
    int _cell_h;
};
