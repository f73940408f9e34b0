#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <opencv2/core.hpp>

#include <vector>

class QWidget;

// A text laid on glass, as the glass sees it when it decides how dark it must be: where the text
// lies, in the surface's logical pixels; its colour as painted (alpha included); the fill painted
// between it and the glass (a group's box, a control's face, blended into one colour, transparent
// for none); and the WCAG contrast ratio it needs against what lies beneath it.
struct GlassText
{
    QRect rect;
    QColor colour;
    QColor under {0, 0, 0, 0};
    double goal = 4.5;

    bool operator==(const GlassText &) const = default;
};

// Labels, values and headings need 4.5:1; the faint secondary texts (captions, hints: painted
// under GLASS_FAINT_TEXT_ALPHA) and glyphs that are not words (a status dot) 3:1.
inline constexpr double GLASS_TEXT_CONTRAST = 4.5;
inline constexpr double GLASS_FAINT_TEXT_CONTRAST = 3.0;
inline constexpr int GLASS_FAINT_TEXT_ALPHA = 140;
double glass_text_goal(const QColor &colour, const QString &text);

// `top` painted over `bottom`, as one colour (straight alpha) that painted alone gives the same.
QColor glass_fill_over(const QColor &top, const QColor &bottom);

// The texts that lie over `surface`: the visible labels with text and the controls that paint
// text, among its own descendants and among those of the siblings stacked above it (the panel's
// controls over its background), each cut to the parts of its ancestors that show it and to the
// surface. Labels are polished first, so that their colours are the style sheet's.
std::vector<GlassText> glass_texts_over(const QWidget *surface);

// The contrast ratio of `text` over the glass colour `glass`, with its fill between them.
double glass_text_contrast(QRgb glass, const GlassText &text);

// How far the glass must be darkened under each text, from 1 (the plain glass already gives the
// text its goal, and a little more, so that the paints' rounding never leaves it under) down to
// 0, the backdrop's light scaled by that much, and on below 0 to -1, the backdrop black and the
// edge light dimmed to 1 + that much (at the top of a surface its light alone can be too bright
// for a faint text); -1 where even the bare tint leaves a text under its goal. Scaling keeps
// each colour's hue and saturation: the glass stays the colour of the video behind it, only
// darker. The glass at a device pixel is overlay + scale · backdrop · keep, byte by byte, as the
// surface composes it: `backdrop` the enlarged backdrop (CV_8UC4, the image's byte order),
// `overlay` the tint and edge light and `tint` the tint alone (Format_ARGB32_Premultiplied), and
// `keep` how much of the backdrop shows (CV_8UC4, 0 to 255), all of one size in device pixels;
// the texts in logical pixels at `dpr`.
std::vector<double> glass_text_scales(const cv::Mat &backdrop, const QImage &overlay,
                                      const QImage &tint, const cv::Mat &keep,
                                      const std::vector<GlassText> &texts, double dpr);

// Where and how far the glass is darkened: each text's scale held over its rectangle grown by
// GLASS_TEXT_PAD and fading back to 1 around it, flat to the second order at both ends, over
// GLASS_TEXT_FEATHER (on a side that faces a lighter text lying wholly within that, over twice
// the gap between them, and GLASS_TEXT_FEATHER_NEAR at least), corners round; where texts' shades
// meet they blend into one smooth field, never lighter than any of them. Worked out per logical
// pixel (`value` covers `area`, logical pixels, and is 1 outside it) for an image of `device`
// pixels at `dpr`: every device pixel takes the value of the logical pixel it lies in, which the
// padding keeps at its text's scale all over the text.
inline constexpr double GLASS_TEXT_PAD = 3.0;
inline constexpr double GLASS_TEXT_FEATHER = 56.0;
inline constexpr double GLASS_TEXT_FEATHER_NEAR = 20.0;
struct GlassShade
{
    QRect area;
    cv::Mat1f value;
    QSize device;
    double dpr = 1.0;
    bool dims_edge = false; // some value is under 0
};
GlassShade glass_shade(QSize device, const std::vector<GlassText> &texts,
                       const std::vector<double> &scales, double dpr);
// The enlarged backdrop's colours scaled by the shade where it is under 1 (by 0 where it is
// negative); alpha bytes are left as they are.
void glass_shade_backdrop(cv::Mat &backdrop, const GlassShade &shade);
// The composed glass, its backdrop shaded first, with the edge light dimmed where the shade is
// negative: there its colour is tint + (1 + shade) · (overlay − tint), premultiplied, its alpha
// kept.
void glass_shade_edge(QImage &glass, const GlassShade &shade, const QImage &overlay,
                      const QImage &tint);
