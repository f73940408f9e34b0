#pragma once

#include <QColor>
#include <QRgb>

#include <algorithm>
#include <cmath>

// Colours of composed glass as the eye gets them, for the glass tests and the contrast bench.

// A premultiplied pixel as the opaque colour it shows (black where nothing is painted).
inline QRgb opaque(QRgb premultiplied)
{
    const int a = qAlpha(premultiplied);
    if (a == 0)
        return qRgb(0, 0, 0);
    const auto ch = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
    return qRgb(ch(qRed(premultiplied)), ch(qGreen(premultiplied)), ch(qBlue(premultiplied)));
}

// `c`, with its alpha, painted over the opaque `under`.
inline QRgb over(QRgb under, const QColor &c)
{
    const double a = c.alphaF();
    const auto ch = [a](int u, int v) { return int(std::lround(u + (v - u) * a)); };
    return qRgb(ch(qRed(under), c.red()), ch(qGreen(under), c.green()), ch(qBlue(under), c.blue()));
}
