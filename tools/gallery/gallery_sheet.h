#pragma once

#include "ui/video_view.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class GlassPanel;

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

    // Places `w` (a child of page()) in cell (column, row) with `caption` below it (a fractional
    // column splits the row differently), and returns
    // the cell's top-left corner in page coordinates.
    QPoint place(QWidget *w, double column, int row, const QString &caption);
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
