#include "glass_text.h"

#include "action_row.h"
#include "glass_button.h"
#include "glass_combo.h"
#include "glass_group.h"
#include "glass_paint.h"
#include "glass_segment.h"
#include "glass_surface.h"
#include "palette.h"

#include <QLabel>
#include <QStyle>
#include <QTextDocument>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace {

// Aimed a little over each goal: the glass, its fills and the text are each rounded to whole
// levels when painted, which moves a ratio by a percent or so.
constexpr double GOAL_MARGIN = 0.1;
// The plain glass is left as it is wherever it gives a text its goal: the glass it is measured on
// is the one composed, rounded the same way but for a level here and there.
constexpr double PLAIN_MARGIN = 0.02;
// Texts are tried at every other logical pixel: the backdrop is a blur enlarged eightfold, whose
// colours change little from one pixel to the next.
constexpr double SAMPLE_STEP = 2.0;

QColor white(int alpha)
{
    return QColor(255, 255, 255, std::clamp(alpha, 0, 255));
}

int blend(int under, int over, double alpha)
{
    return int(std::lround(under + (over - under) * alpha));
}

QRgb blend(QRgb under, const QColor &over)
{
    const double a = over.alphaF();
    return qRgb(blend(qRed(under), over.red(), a), blend(qGreen(under), over.green(), a),
                blend(qBlue(under), over.blue(), a));
}

// Where one line of `text` lies when drawn in `area` with `align`.
QRect line_box(const QRect &area, const QFont &font, const QString &text, Qt::Alignment align)
{
    const QFontMetrics fm(font);
    const QSize size(std::min(fm.horizontalAdvance(text), area.width()), fm.height());
    return QStyle::alignedRect(Qt::LeftToRight, align, size, area);
}

// Where a label's text lies in it: the text's own extent, aligned as the label aligns it, for
// plain text, wrapped or not (a wrapped line's box spans the card, and its shade had darkened the
// card's whole width); the whole contents for rich text.
QRect label_text_rect(const QLabel *l)
{
    const QRect box = l->contentsRect();
    const QString text = l->text();
    if (l->textFormat() == Qt::RichText
        || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return box;
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    if (l->wordWrap() || text.contains(QLatin1Char('\n')))
        return QFontMetrics(l->font())
            .boundingRect(box, int(align) | (l->wordWrap() ? Qt::TextWordWrap : 0), text)
            .intersected(box);
    return line_box(box, l->font(), text, align);
}

struct Painted
{
    QRect rect; // in the widget's coordinates
    QColor colour;
    QColor under;
    QString text;
};

// The texts a widget paints, with the fills it paints beneath them. Hovered looks are taken, the
// brightest a control's face gets.
std::vector<Painted> painted_texts(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty())
            return {};
        l->ensurePolished();
        // A style sheet's background (a key's cap) is what the sheet's palette holds; without
        // one the label paints none, whatever its palette says.
        const QColor own = l->testAttribute(Qt::WA_StyledBackground) || l->autoFillBackground()
            ? l->palette().color(l->backgroundRole())
            : QColor(0, 0, 0, 0);
        return {{label_text_rect(l), l->palette().color(l->foregroundRole()), own, l->text()}};
    }
    if (auto *c = qobject_cast<GlassCombo *>(w)) {
        if (c->currentText().isEmpty())
            return {};
        const QRect area(GlassCombo::TEXT_LEFT, 0, c->width() - GlassCombo::TEXT_RESERVE,
                         c->height());
        return {{line_box(area, c->font(), c->currentText(), Qt::AlignLeft | Qt::AlignVCenter),
                 TEXT, white(GlassCombo::FILL_ALPHA + GlassCombo::FILL_ALPHA_HOVER),
                 c->currentText()}};
    }
    if (auto *b = qobject_cast<GlassButton *>(w)) {
        // The primary button's text lies on the accent, opaque: the glass does not show there.
        if (b->primary() || b->text().isEmpty())
            return {};
        const GlassEdgeAlphas edge = glass_edge_alphas(GlassButton::SECONDARY_EDGE);
        const QColor face
            = glass_fill_over(white(edge.band_top),
                              glass_fill_over(white(edge.sheen_start),
                                              white(GlassButton::SECONDARY_ALPHA
                                                    + GlassButton::SECONDARY_HOVER_ALPHA)));
        return {
            {line_box(b->rect(), b->font(), b->text(), Qt::AlignCenter), TEXT, face, b->text()}};
    }
    if (auto *a = qobject_cast<ActionRow *>(w)) {
        const QColor lit = white(ActionRow::HIGHLIGHT_ALPHA);
        const QRectF box = action_row_box(a->size());
        const QRect inside
            = box.adjusted(ActionRow::TEXT_INSET, 0, -ActionRow::TEXT_INSET, 0).toAlignedRect();
        std::vector<Painted> texts {
            {line_box(inside, a->font(), a->text(), Qt::AlignLeft | Qt::AlignVCenter), TEXT, lit,
             a->text()}};
        if (!a->hint().isEmpty()) {
            const QFont cap = keycap_font(a->font());
            texts.push_back({keycap_rect(QFontMetricsF(cap), box.right() - ActionRow::TEXT_INSET,
                                         a->height() / 2.0, a->hint())
                                 .toAlignedRect(),
                             KEYCAP_TEXT, glass_fill_over(KEYCAP_FILL, lit), a->hint()});
        }
        return texts;
    }
    if (auto *s = qobject_cast<GlassSegment *>(w)) {
        // Any item may be the lit one, under the pill.
        const QColor track(0, 0, 0, GlassSegment::TRACK_ALPHA);
        const QColor pill = glass_fill_over(white(GlassSegment::PILL_ALPHA), track);
        std::vector<Painted> texts;
        for (int i = 0; i < s->count(); ++i) {
            const QRect area
                = segment_pill_rect(s->width(), s->height(), s->count(), i).toAlignedRect();
            const QRect r = line_box(area, s->font(), s->itemText(i), Qt::AlignCenter);
            texts.push_back({r, white(GlassSegment::LABEL_ALPHA), track, s->itemText(i)});
            texts.push_back({r, white(GlassSegment::LABEL_ALPHA + GlassSegment::LABEL_ALPHA_LIT),
                             pill, s->itemText(i)});
        }
        return texts;
    }
    return {};
}

} // namespace

double glass_text_goal(const QColor &colour, const QString &text)
{
    if (colour.alpha() < GLASS_FAINT_TEXT_ALPHA)
        return GLASS_FAINT_TEXT_CONTRAST;
    const bool words
        = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
    return words ? GLASS_TEXT_CONTRAST : GLASS_FAINT_TEXT_CONTRAST;
}

QColor glass_fill_over(const QColor &top, const QColor &bottom)
{
    const double at = top.alphaF(), ab = bottom.alphaF();
    const double a = at + ab * (1.0 - at);
    if (a <= 0.0)
        return QColor(0, 0, 0, 0);
    const auto ch = [&](int t, int b) {
        return std::clamp(int(std::lround((t * at + b * ab * (1.0 - at)) / a)), 0, 255);
    };
    return QColor(ch(top.red(), bottom.red()), ch(top.green(), bottom.green()),
                  ch(top.blue(), bottom.blue()), std::clamp(int(std::lround(a * 255)), 0, 255));
}

std::vector<GlassText> glass_texts_over(const QWidget *surface)
{
    std::vector<GlassText> out;
    const QRect bounds = surface->rect();
    // `w` lies under `root`, an ancestor, which lies at `shift` in the surface's coordinates.
    const auto visit = [&](QWidget *w, const QWidget *root, QPoint shift) {
        if (w->isWindow() || !w->isVisibleTo(root))
            return;
        const std::vector<Painted> texts = painted_texts(w);
        if (texts.empty())
            return;
        const QPoint at = w->mapTo(root, QPoint(0, 0));
        QRect shown = QRect(at, w->size());
        QColor fills(0, 0, 0, 0); // the boxes beneath it, nearest first
        for (const QWidget *a = w->parentWidget(); a && a != root; a = a->parentWidget()) {
            shown &= QRect(a->mapTo(root, QPoint(0, 0)), a->size());
            if (qobject_cast<const GlassGroup *>(a))
                fills = glass_fill_over(fills, GlassGroup::FILL);
        }
        shown = shown.translated(shift) & bounds;
        for (const Painted &t : texts) {
            const QRect r = t.rect.translated(at + shift) & shown;
            if (r.isEmpty())
                continue;
            out.push_back(
                {r, t.colour, glass_fill_over(t.under, fills), glass_text_goal(t.colour, t.text)});
        }
    };
    for (QWidget *w : surface->findChildren<QWidget *>())
        visit(w, surface, QPoint(0, 0));
    // A background lowered under its siblings (the panel's) carries their texts.
    if (const QWidget *parent = surface->parentWidget()) {
        const QObjectList &siblings = parent->children();
        const auto self = std::find(siblings.begin(), siblings.end(), surface);
        const QPoint shift = -surface->pos();
        for (auto it = self == siblings.end() ? self : self + 1; it != siblings.end(); ++it) {
            auto *sibling = qobject_cast<QWidget *>(*it);
            if (!sibling)
                continue;
            visit(sibling, parent, shift);
            for (QWidget *w : sibling->findChildren<QWidget *>())
                visit(w, parent, shift);
        }
    }
    return out;
}

double glass_text_contrast(QRgb glass, const GlassText &text)
{
    const QRgb under = blend(glass, text.under);
    return contrast_ratio(blend(under, text.colour), under);
}

std::vector<double> glass_text_scales(const cv::Mat &backdrop, const QImage &overlay,
                                      const QImage &tint, const cv::Mat &keep,
                                      const std::vector<GlassText> &texts, double dpr)
{
    std::vector<double> scales;
    scales.reserve(texts.size());
    const QRect image(0, 0, overlay.width(), overlay.height());
    const int step = std::max(1, int(std::lround(SAMPLE_STEP * dpr)));
    // Per sample, the tint's channels, what the edge light adds to them and the backdrop's share
    // of the glass: at a scale s the glass is t + e + s·b, below 0 t + (1 + s)·e.
    struct Sample
    {
        float t[3];
        float e[3];
        float b[3];
    };
    std::vector<Sample> samples;
    for (const GlassText &text : texts) {
        const QRectF logical(text.rect);
        const QRect r
            = QRectF(logical.topLeft() * dpr, logical.size() * dpr).toAlignedRect() & image;
        samples.clear();
        for (int y = r.top(); y <= r.bottom(); y += step) {
            const auto *o = reinterpret_cast<const QRgb *>(overlay.constScanLine(y));
            const auto *t = reinterpret_cast<const QRgb *>(tint.constScanLine(y));
            const uint8_t *b = backdrop.ptr<uint8_t>(y);
            const uint8_t *k = keep.ptr<uint8_t>(y);
            for (int x = r.left(); x <= r.right(); x += step) {
                const float share = k[4 * x] / 255.0f;
                const float tr = qRed(t[x]), tg = qGreen(t[x]), tb = qBlue(t[x]);
                samples.push_back({{tr, tg, tb},
                                   {qRed(o[x]) - tr, qGreen(o[x]) - tg, qBlue(o[x]) - tb},
                                   {b[4 * x + 2] * share, b[4 * x + 1] * share, b[4 * x] * share}});
            }
        }
        double goal = text.goal + PLAIN_MARGIN;
        const auto meets = [&](const Sample &p, double s) {
            const double light = std::min(1.0, 1.0 + s), back = std::max(0.0, s);
            const auto ch = [&](int c) {
                return std::clamp(int(std::lround(p.t[c] + light * p.e[c] + back * p.b[c])), 0,
                                  255);
            };
            return glass_text_contrast(qRgb(ch(0), ch(1), ch(2)), text) >= goal;
        };
        // A sample under the goal at s, the last one found tried first; none: samples.size().
        size_t worst = 0;
        const auto failing = [&](double s) {
            if (!meets(samples[worst], s))
                return worst;
            for (size_t i = 0; i < samples.size(); ++i)
                if (!meets(samples[i], s))
                    return worst = i;
            return samples.size();
        };
        if (samples.empty() || failing(1.0) == samples.size()) {
            scales.push_back(1.0);
            continue;
        }
        goal = text.goal + GOAL_MARGIN;
        // Lighter glass only ever lowers the ratio of a text lighter than it. Halving on the
        // sample that fails finds the most light it bears; all are tried there, and one that
        // still fails is halved on in turn, below. The backdrop's light goes first, then the
        // edge's.
        // Where even the bare tint is too light for one, the glass goes as dark as it can.
        double lo = -1.0, hi = 1.0; // the answer lies in [lo, hi); the worst sample fails at hi
        for (;;) {
            double a = lo, b = hi;
            while (b - a > 1.0 / 512) {
                const double mid = (a + b) / 2;
                (meets(samples[worst], mid) ? a : b) = mid;
            }
            if (a == -1.0 || failing(a) == samples.size()) {
                lo = a;
                break;
            }
            hi = a;
        }
        scales.push_back(lo);
    }
    return scales;
}

namespace {

// Adds to `sum`, for each of `n` cells of a row, a text's darkness `depth` to the fourth power as
// much of it as is left at the cell: the cell lies `across[i] + down` (squared, in fades) from the
// text's place. Left is 1 − smootherstep(t): flat to the second order at both ends, where a
// sudden bend reads as an edge, and exactly 0 from t = 1 on.
void add_darkness(float *sum, const float *across, size_t n, float down, float depth)
{
    size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128 one = _mm_set1_ps(1.0f), d = _mm_set1_ps(down), k = _mm_set1_ps(depth);
    const __m128 six = _mm_set1_ps(6.0f), fifteen = _mm_set1_ps(15.0f), ten = _mm_set1_ps(10.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128 t = _mm_sqrt_ps(_mm_min_ps(_mm_add_ps(_mm_loadu_ps(across + i), d), one));
        const __m128 poly = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(_mm_mul_ps(t, six), fifteen)), ten);
        const __m128 left = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), poly));
        __m128 v = _mm_mul_ps(left, k);
        v = _mm_mul_ps(v, v);
        _mm_storeu_ps(sum + i, _mm_add_ps(_mm_loadu_ps(sum + i), _mm_mul_ps(v, v)));
    }
#endif
    for (; i < n; ++i) {
        const float t = std::sqrt(std::min(across[i] + down, 1.0f));
        const float v = (1.0f - t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f)) * depth;
        sum[i] += v * v * v * v;
    }
}

} // namespace

GlassShade glass_shade(QSize device, const std::vector<GlassText> &texts,
                       const std::vector<double> &scales, double dpr)
{
    GlassShade shade;
    shade.dpr = dpr;
    shade.device = device;
    const QRect cells(0, 0, int(std::ceil(device.width() / dpr)),
                      int(std::ceil(device.height() / dpr)));
    constexpr double wide = GLASS_TEXT_FEATHER;
    const auto padded = [](const QRect &r) {
        return QRectF(r).adjusted(-GLASS_TEXT_PAD, -GLASS_TEXT_PAD, GLASS_TEXT_PAD, GLASS_TEXT_PAD);
    };
    struct Place
    {
        QRectF held;
        double left, top, right, bottom; // how far the shade reaches on each side
        QRect reach;
        float scale;
    };
    std::vector<Place> places;
    const size_t n = std::min(texts.size(), scales.size());
    for (size_t i = 0; i < n; ++i) {
        if (scales[i] >= 1.0)
            continue;
        Place p {padded(texts[i].rect), wide, wide, wide, wide, {}, float(scales[i])};
        // Towards a lighter text close by the shade fades out sooner, over twice the gap between
        // them: a label between a heading and a caption that need more is not left darker than
        // it needs all over.
        for (size_t j = 0; j < n; ++j) {
            if (std::min(scales[j], 1.0) <= scales[i] + 0.05)
                continue;
            const QRectF o = padded(texts[j].rect);
            const bool across
                = o.right() > p.held.left() - wide && o.left() < p.held.right() + wide;
            const bool down = o.bottom() > p.held.top() - wide && o.top() < p.held.bottom() + wide;
            // Only where the whole of it lies within the fade: its far side left lighter is
            // enough.
            const auto narrow = [&](double &side, double gap, double beyond) {
                if (gap >= 0.0 && beyond < wide)
                    side = std::min(side, std::max(GLASS_TEXT_FEATHER_NEAR, 2.0 * gap));
            };
            if (across) {
                narrow(p.bottom, o.top() - p.held.bottom(), o.bottom() - p.held.bottom());
                narrow(p.top, p.held.top() - o.bottom(), p.held.top() - o.top());
            }
            if (down) {
                narrow(p.right, o.left() - p.held.right(), o.right() - p.held.right());
                narrow(p.left, p.held.left() - o.right(), p.held.left() - o.left());
            }
        }
        p.reach = p.held.adjusted(-p.left, -p.top, p.right, p.bottom).toAlignedRect() & cells;
        if (p.reach.isEmpty())
            continue;
        shade.area |= p.reach;
        shade.dims_edge = shade.dims_edge || scales[i] < 0.0;
        places.push_back(p);
    }
    if (places.empty())
        return shade;
    const QRect &all = shade.area;
    // The texts' darknesses (1 − their shades) summed as fourth powers, the field 1 less the
    // sum's fourth root: where one is far the deepest the field is its shade, never lighter than
    // any, and where two meet about as deep they blend without the crease a least-of would leave.
    cv::Mat1f sum(all.height(), all.width(), 0.0f);
    std::vector<float> across;
    for (const Place &p : places) {
        const auto apart = [](double c, double from, double to, double before, double after) {
            const double d = c < from ? (from - c) / before : c > to ? (c - to) / after : 0.0;
            return float(d * d);
        };
        across.resize(size_t(p.reach.width()));
        for (int x = p.reach.left(); x <= p.reach.right(); ++x)
            across[size_t(x - p.reach.left())]
                = apart(x + 0.5, p.held.left(), p.held.right(), p.left, p.right);
        const float depth = 1.0f - p.scale;
        for (int y = p.reach.top(); y <= p.reach.bottom(); ++y) {
            const float down = apart(y + 0.5, p.held.top(), p.held.bottom(), p.top, p.bottom);
            float *m = sum.ptr<float>(y - all.top()) + (p.reach.left() - all.left());
            add_darkness(m, across.data(), across.size(), down, depth);
        }
    }
    cv::sqrt(sum, sum);
    cv::sqrt(sum, sum);
    cv::subtract(1.0f, sum, sum);
    shade.value = sum;
    return shade;
}

namespace {

// Calls `f(x, y, value)` for each device pixel the shade darkens (its value under 1).
template<typename F> void each_shaded(const GlassShade &shade, F f)
{
    if (shade.area.isEmpty())
        return;
    const QRect &all = shade.area;
    const QRect device(QPoint(0, 0), shade.device);
    const QRect pixels
        = QRectF(QPointF(all.topLeft()) * shade.dpr, QSizeF(all.size()) * shade.dpr).toAlignedRect()
        & device;
    // The cell of each device column, once.
    std::vector<int> column(size_t(pixels.width()));
    for (int x = pixels.left(); x <= pixels.right(); ++x)
        column[size_t(x - pixels.left())]
            = std::clamp(int((x + 0.5) / shade.dpr), all.left(), all.right()) - all.left();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const int cell = std::clamp(int((y + 0.5) / shade.dpr), all.top(), all.bottom());
        const float *m = shade.value.ptr<float>(cell - all.top());
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const float v = m[column[size_t(x - pixels.left())]];
            if (v < 1.0f)
                f(x, y, v);
        }
    }
}

} // namespace

void glass_shade_backdrop(cv::Mat &backdrop, const GlassShade &shade)
{
    each_shaded(shade, [&](int x, int y, float v) {
        uint8_t *px = backdrop.ptr<uint8_t>(y) + 4 * x;
        const float k = std::max(0.0f, v);
        for (int c = 0; c < 3; ++c)
            px[c] = uint8_t(px[c] * k + 0.5f);
    });
}

void glass_shade_edge(QImage &glass, const GlassShade &shade, const QImage &overlay,
                      const QImage &tint)
{
    if (!shade.dims_edge)
        return;
    each_shaded(shade, [&](int x, int y, float v) {
        if (v >= 0.0f)
            return;
        QRgb &d = reinterpret_cast<QRgb *>(glass.scanLine(y))[x];
        const QRgb o = reinterpret_cast<const QRgb *>(overlay.constScanLine(y))[x];
        const QRgb t = reinterpret_cast<const QRgb *>(tint.constScanLine(y))[x];
        const float light = 1.0f + v;
        const auto ch = [&](int tc, int oc) { return int(tc + light * (oc - tc) + 0.5f); };
        d = qRgba(ch(qRed(t), qRed(o)), ch(qGreen(t), qGreen(o)), ch(qBlue(t), qBlue(o)),
                  qAlpha(d));
    });
}
