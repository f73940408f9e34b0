#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QString>

// The panel's status line. A status from the capture worker wraps under itself when it is long;
// a flash (a confirmation that stands in for the status for a moment) holds one line, shortened
// when it does not fit (see one_line_text), so that the status card never changes height for it.
// text() is always the whole message, in French typography (french_spacing); only its painting
// is shortened.
// Owned by the panel's status row. GUI thread only.
class StatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget *parent = nullptr);

    // Shows `text`, wrapped, or on a single line when `one_line`.
    void show_text(const QString &text, bool one_line);
    bool one_line() const { return _one_line; }

    // `text` within `width` pixels of `fm` on one line. What follows its last colon (the file a
    // screenshot went to) is what it names and stays whole: the words before it are shortened
    // at their end. Only when that part alone does not fit is it shortened, in its middle.
    static QString one_line_text(const QFontMetrics &fm, const QString &text, int width);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _one_line = false;
};
