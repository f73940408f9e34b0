#include "display_pass.h"

#include "capture/yuv_decode.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

static_assert(std::endian::native == std::endian::little,
              "the display frame packs B, G, R, 255 into one 32-bit word");

#if defined(__SANITIZE_THREAD__)
#define ORLAVO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORLAVO_TSAN 1
#endif
#endif

#ifdef ORLAVO_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace {

// Happens-before edges for the race checker, nothing otherwise.
inline void tsan_acquire([[maybe_unused]] void *at)
{
#ifdef ORLAVO_TSAN
    __tsan_acquire(at);
#endif
}
inline void tsan_release([[maybe_unused]] void *at)
{
#ifdef ORLAVO_TSAN
    __tsan_release(at);
#endif
}

// BGR2GRAY for 8-bit pictures: 0.114, 0.587, 0.299 in the library's 15-bit fixed point, rounded.
constexpr int GREY_SHIFT = 15;
constexpr int32_t GREY_B = 3735, GREY_G = 19235, GREY_R = 9798;
constexpr uint32_t OPAQUE = 0xff000000u;
// Rows per band handed to a thread: enough to keep the scheduling cost out of sight.
constexpr int BAND_ROWS = 64;
// Pixels below which a band is not worth a thread: some fifty microseconds of the slowest pass.
constexpr int64_t MIN_BAND_PIXELS = 1 << 16;

// One pixel through the tables: the scalar path, and the ends of rows the kernels leave.
inline uint32_t table_pixel(uint8_t b, uint8_t g, uint8_t r, const AdjustTables &t)
{
    if (t.blend) {
        const uint8_t *row
            = t.mix.data() + ((t.grey_b[b] + t.grey_g[g] + t.grey_r[r]) >> GREY_SHIFT) * 256;
        return uint32_t(row[b]) | uint32_t(row[g]) << 8 | uint32_t(row[r]) << 16 | OPAQUE;
    }
    const uint8_t *m = t.map.data();
    return uint32_t(m[b]) | uint32_t(m[g]) << 8 | uint32_t(m[r]) << 16 | OPAQUE;
}

// Where a band writes: picture row y's columns x0..x1 start at at(y).
struct RowsOut
{
    uint8_t *data; // column x0 of row y0
    size_t step;
    int x0, y0, x1;

    static RowsOut area(const DisplayArea &a) { return {a.data, a.step, a.x0, a.y0, a.x1}; }
    uint32_t *at(int y) const { return reinterpret_cast<uint32_t *>(data + size_t(y - y0) * step); }
};

// The source's rows as the passes read them, 3 bytes a pixel, B G R: a BGR frame's own rows, a
// YUV frame's decoded on the way (columns sx0 to sx1 only) into rows of the thread's own, which
// stay in the cache for the steps that follow. Each slot keeps the last row decoded into it.
class SourceRows
{
public:
    SourceRows(const CardFrame &f, int sx0, int sx1) : _f(f), _sx0(sx0), _sx1(sx1)
    {
        if (f.is_bgr())
            return;
        // The kernels' windows read past the last pixel they use: a margin that is the row's.
        const size_t bytes = 3 * size_t(f.width) + 256;
        for (auto &row : scratch())
            if (row.size() < bytes)
                row.assign(bytes, 0);
    }

    const uint8_t *row(int y, int slot = 0)
    {
        if (_f.is_bgr())
            return _f.plane[0] + ptrdiff_t(y) * _f.stride[0];
        uint8_t *d = scratch()[size_t(slot)].data();
        if (_held[slot] != y) {
            decode_frame_row(_f, y, _sx0, _sx1, d);
            _held[slot] = y;
        }
        return d;
    }

private:
    static std::array<std::vector<uint8_t>, 2> &scratch()
    {
        thread_local std::array<std::vector<uint8_t>, 2> rows;
        return rows;
    }

    const CardFrame &_f;
    const int _sx0, _sx1;
    int _held[2] = {-1, -1};
};

// Where row y's columns x0 to x1 lie in a frame's memory (its luma, for a YUV frame): for a hint
// to the cache.
std::pair<const uint8_t *, size_t> row_bytes(const CardFrame &f, int y, int x0, int x1)
{
    const int per = f.format == PixelFormat::Bgr ? 3 : f.format == PixelFormat::Yuyv ? 2 : 1;
    return {f.plane[0] + ptrdiff_t(y) * f.stride[0] + per * x0, size_t(per) * (x1 - x0)};
}

void rows_full(const CardFrame &src, const RowsOut &out, const AdjustTables &t, const cv::Range &r)
{
    const int n = out.x1 - out.x0;
    SourceRows rows(src, out.x0, out.x1);
    for (int y = r.start; y < r.end; ++y) {
        const uint8_t *s = rows.row(y) + 3 * out.x0;
        uint32_t *d = out.at(y);
        int x = t.simd ? kernel_row(s, d, n, t.kernel) : 0;
        for (s += 3 * x; x < n; ++x, s += 3)
            d[x] = table_pixel(s[0], s[1], s[2], t);
    }
}

void rows_half(const CardFrame &src, const RowsOut &out, const AdjustTables &t, const cv::Range &r)
{
    const int n = out.x1 - out.x0;
    SourceRows rows(src, 2 * out.x0, 2 * out.x1);
    for (int y = r.start; y < r.end; ++y) {
        const uint8_t *a = rows.row(2 * y, 0) + 6 * out.x0,
                      *b = rows.row(2 * y + 1, 1) + 6 * out.x0;
        uint32_t *d = out.at(y);
        int x = kernel_row_half(a, b, d, n, t.kernel);
        for (; x < n; ++x) {
            const uint8_t *p = a + 6 * x, *q = b + 6 * x;
            uint8_t mean[3];
            for (int c = 0; c < 3; ++c)
                mean[c] = uint8_t((p[c] + p[c + 3] + q[c] + q[c + 3] + 2) >> 2);
            d[x] = table_pixel(mean[0], mean[1], mean[2], t);
        }
    }
}

// The rows of sums across that one band of output rows needs, each computed once and only for
// the output columns x0 to x1 the band writes: the row's bytes combined across, straight from the
// row where the kernels can, split by channel first elsewhere. Slots are taken by source row
// modulo the number of taps, so that the rows of one output row never share a slot.
class AcrossRows
{
public:
    // The buffers are the thread's own and kept from band to band: a new ring per band of a 4K
    // frame was some forty allocations of 200 kB a frame, each cleared. Every slot is filled
    // before it is read, so what they held before does not matter; the split rows' padding
    // (read by the last windows, never picked by their shuffles) stays zero.
    AcrossRows(const CardFrame &src, const ScalePlan &p, int x0, int x1)
        : _src(src)
        , _p(p)
        , _x0(x0)
        , _x1(x1)
        , _split(scratch().split)
        , _i(scratch().i)
        , _f(scratch().f)
    {
        _stride = size_t(p.dw + 16);
        const size_t bytes = size_t(p.sw + 64);
        if (_split.size() != 3 * bytes)
            _split.assign(3 * bytes, 0);
        for (int c = 0; c < 3; ++c)
            _planes[c] = _split.data() + size_t(c) * bytes;
        const size_t sums = size_t(p.taps) * 3 * _stride;
        if (p.cubic && _f.size() < sums)
            _f.resize(sums);
        if (!p.cubic && _i.size() < sums)
            _i.resize(sums);
        _row.assign(size_t(p.taps), -1);
        // The kernels' pixels from the unsplit row where they can, in whole steps of 16 that
        // hold from() to to(); those past them from the split planes.
        const int from = _from(), to = _to();
        // A YUV frame's rows are decoded straight into the split planes.
        if (from < to && src.is_bgr()) {
            _bgr0 = from / 16 * 16;
            _bgr1 = std::min(kernel_bgr_px(p), (to + 15) / 16 * 16);
            if (_bgr1 <= _bgr0)
                _bgr0 = _bgr1 = 0;
        }
        _split0 = std::max(from, _bgr1);
        // Only the source columns that the split pixels take are split: the thin bands beside
        // the open panel had split whole source rows for a few pixels each. The columns rise
        // with x, so the first pixel's first tap and the last pixel's last bound them.
        int first = INT_MAX, last = -1;
        if (_split0 < to) {
            first = _split0;
            last = to - 1;
        }
        if (std::max(p.vector_px, x0) < x1) {
            first = std::min(first, std::max(p.vector_px, x0));
            last = std::max(last, x1 - 1);
        }
        // The kernels' last step may run past the row's end, on the last pixel's taps.
        last = std::min(last, p.dw - 1);
        if (first <= last) {
            const int t = p.taps;
            _sx0 = *std::min_element(p.xs.begin() + first * t, p.xs.begin() + (first + 1) * t);
            _sx1 = *std::max_element(p.xs.begin() + last * t, p.xs.begin() + (last + 1) * t) + 1;
        }
    }

    // The source bytes that the fills of an output row's rows (`rows`, one per tap) would
    // split, from the first row not held to the last; none where all are held. Also the few
    // columns beside the unsplit row: read first, each row's were a miss to memory.
    std::pair<const uint8_t *, size_t> to_split(const int32_t *rows) const
    {
        const uint8_t *from = nullptr, *to = nullptr;
        if (_sx1 > _sx0)
            for (int k = 0; k < _p.taps; ++k) {
                if (_row[size_t(rows[k] % _p.taps)] == rows[k])
                    continue;
                const auto [at, bytes] = row_bytes(_src, rows[k], _sx0, _sx1);
                from = from ? std::min(from, at) : at;
                to = std::max(to, at + bytes);
            }
        return {from, size_t(to - from)};
    }

    // Channel c of source row `sy`'s sums, computed if its slot holds another row.
    const int16_t *linear(int sy, int c) { return _i.data() + _slot(sy, c); }
    const float *cubic(int sy, int c) { return _f.data() + _slot(sy, c); }

private:
    size_t _slot(int sy, int c)
    {
        const int slot = sy % _p.taps;
        if (_row[size_t(slot)] != sy) {
            _fill(sy, slot);
            _row[size_t(slot)] = sy;
        }
        return (size_t(slot) * 3 + size_t(c)) * _stride;
    }

    void _fill(int sy, int slot)
    {
        const uint8_t *s = nullptr;
        if (!_src.is_bgr()) {
            if (_sx0 < _sx1)
                decode_frame_row_planes(_src, sy, _sx0, _sx1, _planes);
        } else {
            s = _src.plane[0] + ptrdiff_t(sy) * _src.stride[0];
            uint8_t *const part[3] = {_planes[0] + _sx0, _planes[1] + _sx0, _planes[2] + _sx0};
            int x = _sx0 + kernel_split(s + 3 * _sx0, part, _sx1 - _sx0);
            for (; x < _sx1; ++x)
                for (int c = 0; c < 3; ++c)
                    _planes[c][x] = s[3 * x + c];
        }
        const int t = _p.taps;
        const int to = _to();
        size_t at[3];
        for (int c = 0; c < 3; ++c)
            at[c] = (size_t(slot) * 3 + size_t(c)) * _stride;
        if (_p.cubic) {
            float *const out[3] = {_f.data() + at[0], _f.data() + at[1], _f.data() + at[2]};
            if (_bgr0 < _bgr1)
                kernel_across_bgr_cubic(s, out, _p, _bgr0, _bgr1);
            if (_split0 < to)
                kernel_across_cubic(_planes, out, _p, _split0, to);
        } else {
            int16_t *const out[3] = {_i.data() + at[0], _i.data() + at[1], _i.data() + at[2]};
            if (_bgr0 < _bgr1)
                kernel_across_bgr_linear(s, out, _p, _bgr0, _bgr1);
            if (_split0 < to)
                kernel_across_linear(_planes, out, _p, _split0, to);
        }
        for (int c = 0; c < 3; ++c) {
            const uint8_t *plane = _planes[c];
            for (int dx = std::max(_p.vector_px, _x0); dx < _x1; ++dx) {
                int sum = 0;
                for (int k = 0; k < t; ++k)
                    sum += plane[_p.xs[size_t(dx * t + k)]] * _p.xw[size_t(dx * t + k)];
                if (_p.cubic)
                    _f[at[c] + size_t(dx)] = float(sum);
                else
                    _i[at[c] + size_t(dx)] = int16_t(sum >> 4);
            }
        }
    }

    // The kernels' steps of eight output pixels that hold x0 to x1; the rest go one by one.
    int _from() const { return std::min(_p.vector_px, _x0 / 8 * 8); }
    int _to() const { return std::min(_p.vector_px, (_x1 + 7) / 8 * 8); }

    const CardFrame &_src;
    const ScalePlan &_p;
    const int _x0, _x1;
    int _bgr0 = 0, _bgr1 = 0; // the kernels' pixels taken from the unsplit row
    int _split0 = 0; // and from here to _to(), from the split planes
    int _sx0 = 0, _sx1 = 0; // the source columns split
    size_t _stride = 0;
    struct Scratch
    {
        std::vector<uint8_t> split;
        std::vector<int16_t> i;
        std::vector<float> f;
    };
    static Scratch &scratch()
    {
        thread_local Scratch s;
        return s;
    }

    std::vector<uint8_t> &_split;
    uint8_t *_planes[3] {};
    std::vector<int16_t> &_i;
    std::vector<float> &_f;
    std::vector<int> _row;
};

// One byte of a bicubic output row from its four sums down, as the library rounds byte e of the
// row: in floating point before `float_bytes`, in integers after.
inline uint8_t cubic_byte(const float s[4], const int16_t w[4], int e, int float_bytes)
{
    int v;
    if (e < float_bytes) {
        const float unit = 1.f / float(1 << 22);
        float t = s[3] * (float(w[3]) * unit);
        t = s[2] * (float(w[2]) * unit) + t;
        t = s[1] * (float(w[1]) * unit) + t;
        t = s[0] * (float(w[0]) * unit) + t;
        v = int(std::nearbyint(t));
    } else {
        int sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += int(s[k]) * w[k];
        v = (sum + (1 << 21)) >> 22;
    }
    return uint8_t(std::clamp(v, 0, 255));
}

void rows_scaled(const CardFrame &src, const RowsOut &out, const ScalePlan &p,
                 const AdjustTables &t, const cv::Range &r)
{
    const int x0 = out.x0, x1 = out.x1;
    AcrossRows across(src, p, x0, x1);
    const int taps = p.taps;
    // What the next output row will split, asked for while this one is made: read in the
    // split from memory, the rows bound it (a seventh of 1366×768).
    const auto next_split = [&](int y) {
        return y + 1 < r.end ? across.to_split(p.ys.data() + size_t(y + 1) * taps)
                             : std::pair<const uint8_t *, size_t> {};
    };
    for (int y = r.start; y < r.end; ++y) {
        const int32_t *sy = p.ys.data() + size_t(y) * taps;
        const int16_t *w = p.yw.data() + size_t(y) * taps;
        uint32_t *d = out.at(y); // the picture's column x0
        if (!p.cubic) {
            const int16_t *r0[3], *r1[3];
            // Both rows first: filling the second must not evict the first.
            for (int c = 0; c < 3; ++c)
                r0[c] = across.linear(sy[0], c) + x0;
            for (int c = 0; c < 3; ++c)
                r1[c] = across.linear(sy[1], c) + x0;
            const auto [ahead, bytes] = next_split(y);
            int x = x0 + kernel_down_linear(r0, r1, w[0], w[1], d, x1 - x0, t.kernel, ahead, bytes);
            for (; x < x1; ++x) {
                uint8_t v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = uint8_t(
                        (((w[0] * r0[c][x - x0]) >> 16) + ((w[1] * r1[c][x - x0]) >> 16) + 2) >> 2);
                d[x - x0] = table_pixel(v[0], v[1], v[2], t);
            }
        } else {
            const float *rows[4][3];
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    rows[k][c] = across.cubic(sy[k], c);
            // Whole pixels whose three bytes round in floating point go to the kernel.
            const int vector_end = std::min(x1, p.float_bytes / 3);
            int x = x0;
            if (vector_end > x0) {
                const float *from[4][3];
                for (int k = 0; k < 4; ++k)
                    for (int c = 0; c < 3; ++c)
                        from[k][c] = rows[k][c] + x0;
                const auto [ahead, bytes] = next_split(y);
                x += kernel_down_cubic(from, w, d, vector_end - x0, t.kernel, ahead, bytes);
            }
            for (; x < x1; ++x) {
                uint8_t v[3];
                for (int c = 0; c < 3; ++c) {
                    const float s[4] = {rows[0][c][x], rows[1][c][x], rows[2][c][x], rows[3][c][x]};
                    v[c] = cubic_byte(s, w, 3 * x + c, p.float_bytes);
                }
                d[x - x0] = table_pixel(v[0], v[1], v[2], t);
            }
        }
    }
}

// Nearest neighbour, one source row per output row and the rows after it that show the same
// source row copied from it, a whole factor's k − 1 of k. Enlarged, the source columns the area
// takes are adjusted once each into a row of display pixels of the thread's own, from which the
// output row picks its pixels; reduced, the output row's pixels are picked first, and only they
// are adjusted (of a 1080p source in 720p, a third fewer pixels adjusted).
void rows_nearest(const CardFrame &src, const RowsOut &out, const NearestPlan &p,
                  const AdjustTables &t, const cv::Range &r)
{
    const int n = out.x1 - out.x0;
    const int32_t *xs = p.xs.data() + out.x0;
    const bool reduced = p.sw > p.dw;
    const int sx0 = xs[0], m = reduced ? n : xs[n - 1] + 1 - sx0;
    struct Scratch
    {
        std::vector<uint32_t> adjusted;
        std::vector<uint8_t> picked;
    };
    thread_local Scratch scratch;
    if (!reduced && scratch.adjusted.size() < size_t(m))
        scratch.adjusted.resize(size_t(m));
    if (reduced && scratch.picked.size() < 3 * size_t(n) + 1)
        scratch.picked.resize(3 * size_t(n) + 1);
    const auto adjust = [&](const uint8_t *s, uint32_t *d, int count) {
        int x = t.simd ? kernel_row(s, d, count, t.kernel) : 0;
        for (s += 3 * x; x < count; ++x, s += 3)
            d[x] = table_pixel(s[0], s[1], s[2], t);
    };
    const uint32_t *above = nullptr; // the last row written, and the source row it shows
    int above_sy = -1;
    SourceRows rows(src, xs[0], xs[n - 1] + 1);
    for (int y = r.start; y < r.end; ++y) {
        uint32_t *d = out.at(y);
        const int sy = p.ys[size_t(y)];
        if (sy == above_sy) {
            std::memcpy(d, above, size_t(n) * 4);
        } else if (const uint8_t *row = rows.row(sy); reduced) {
            // Four bytes a pixel, the fourth written over by the next: the columns rise by one
            // at least, so the fourth byte read is still the row's, up to the last pixel.
            uint8_t *q = scratch.picked.data();
            for (int i = 0; i + 1 < n; ++i)
                std::memcpy(q + 3 * i, row + 3 * size_t(xs[i]), 4);
            std::memcpy(q + 3 * (n - 1), row + 3 * size_t(xs[n - 1]), 3);
            adjust(q, d, n);
        } else {
            uint32_t *a = scratch.adjusted.data();
            adjust(row + 3 * sx0, a, m);
            for (int i = 0; i < n; ++i)
                d[i] = a[xs[i] - sx0];
        }
        above = d;
        above_sy = sy;
    }
}

// Row bands of `rows`, `cols` pixels wide, that `fill(range)` writes, on OpenCV's threads. A
// small area is written here at once: waking the pool's threads costs more than its pixels (the
// thin bands around the open panel were each handed out in sixteen bands).
template<class Fill> void run_bands(const cv::Range &rows, int cols, const Fill &fill)
{
    const int bands = std::min((rows.end - rows.start) / BAND_ROWS,
                               int(int64_t(rows.end - rows.start) * cols / MIN_BAND_PIXELS));
    if (bands <= 1) {
        fill(rows);
        return;
    }
    // OpenCV's worker pool orders the bands after the caller and the caller after the bands with
    // its own atomics, which the race checker cannot see; these say so where it runs (the frames
    // read here were drawn by the program's own code, so it checks them).
    static char before, after;
    tsan_release(&before);
    cv::parallel_for_(
        rows,
        [&](const cv::Range &r) {
            tsan_acquire(&before);
            fill(r);
            tsan_release(&after);
        },
        bands);
    tsan_acquire(&after);
}

// A display frame of rows × cols to write: `spare` where it has that size and nobody else holds
// it, as a new 4K frame costs some eight thousand page faults, zeroed pages and the unmapping of
// the last one.
Frame reused(int rows, int cols, Frame spare)
{
    Frame out = std::move(spare);
    if (out.rows != rows || out.cols != cols || out.type() != CV_8UC4 || !out.isContinuous()
        || !out.u || out.u->refcount != 1)
        out = Frame(rows, cols, CV_8UC4);
    return out;
}

// A frame the passes can read: a BGR picture of 3-byte pixels, or any YUV frame with its planes.
bool readable(const CardFrame &f)
{
    return !f.empty() && (!f.is_bgr() || (f.bgr().type() == CV_8UC3 && f.plane[0] == f.bgr().data));
}

// All of a display frame, as an area to write.
DisplayArea whole(Frame &f)
{
    return {f.data, f.step[0], 0, 0, f.cols, f.rows};
}

} // namespace

AdjustTables make_adjust_tables(const std::optional<Lut> &lut, double sat)
{
    AdjustTables t;
    t.lookup = lut.has_value();
    t.blend = sat != 1.0;
    for (int x = 0; x < 256; ++x)
        t.map[size_t(x)] = lut ? (*lut)[size_t(x)] : uint8_t(x);
    for (size_t x = 0; x < 256; ++x) {
        t.grey_b[x] = t.map[x] * GREY_B + (1 << (GREY_SHIFT - 1));
        t.grey_g[x] = t.map[x] * GREY_G;
        t.grey_r[x] = t.map[x] * GREY_R;
    }
    if (!t.blend)
        return t;

    // addWeighted's own answer for every (value, grey) pair, so that its rounding, whatever code
    // path the library takes on this processor, is the table's.
    cv::Mat value(256, 256, CV_8U), grey(256, 256, CV_8U), mixed;
    for (int g = 0; g < 256; ++g)
        for (int v = 0; v < 256; ++v) {
            value.at<uint8_t>(g, v) = uint8_t(v);
            grey.at<uint8_t>(g, v) = uint8_t(g);
        }
    cv::addWeighted(value, sat, grey, 1.0 - sat, 0.0, mixed);
    t.mix.resize(256 * 256);
    for (int g = 0; g < 256; ++g) {
        const uint8_t *m = mixed.ptr<uint8_t>(g);
        for (size_t x = 0; x < 256; ++x)
            t.mix[size_t(g) * 256 + x] = m[t.map[x]];
    }
    return t;
}

AdjustTables make_adjust_tables(int bright, double contrast, double sat)
{
    AdjustTables t = make_adjust_tables(make_lut(bright, contrast), sat);
    if (!display_kernels_available())
        return t;
    t.kernel = KernelParams {t.lookup,
                             t.blend,
                             static_cast<float>(contrast),
                             static_cast<float>(bright),
                             static_cast<float>(sat),
                             static_cast<float>(1.0 - sat),
                             t.map};
    if (t.lookup)
        fit_lookup_line(t.kernel);
    uint8_t map[256];
    kernel_lookup_all(t.kernel, map);
    if (!std::equal(map, map + 256, t.map.begin()))
        return t;
    if (t.kernel.line_in) {
        kernel_lookup_clamped_in(t.kernel, map);
        t.kernel.line_in = std::equal(map, map + 256, t.map.begin());
    }
    if (t.blend) {
        std::vector<uint8_t> mix(256 * 256);
        kernel_blend_all(t.kernel, t.map.data(), mix.data());
        if (mix != t.mix)
            return t;
    }
    t.simd = true;
    return t;
}

Frame display_pass(const CardFrame &src, const AdjustTables &t, Frame spare)
{
    Frame out = reused(src.height, src.width, std::move(spare));
    display_pass_into(src, t, whole(out));
    return out;
}

Frame display_pass_half(const CardFrame &src, const AdjustTables &t, Frame spare)
{
    Frame out = reused(src.height / 2, src.width / 2, std::move(spare));
    display_pass_half_into(src, t, whole(out));
    return out;
}

void display_pass_half_into(const CardFrame &src, const AdjustTables &t, const DisplayArea &to)
{
    CV_Assert(readable(src) && src.width % 2 == 0 && src.height % 2 == 0 && t.simd && 0 <= to.x0
              && to.x0 <= to.x1 && to.x1 <= src.width / 2 && 0 <= to.y0 && to.y0 <= to.y1
              && to.y1 <= src.height / 2);
    if (to.x1 == to.x0 || to.y1 == to.y0)
        return;
    run_bands(cv::Range(to.y0, to.y1), to.x1 - to.x0,
              [&](const cv::Range &r) { rows_half(src, RowsOut::area(to), t, r); });
}

Frame display_pass_scaled(const CardFrame &src, const ScalePlan &plan, const AdjustTables &t,
                          Frame spare)
{
    Frame out = reused(plan.dh, plan.dw, std::move(spare));
    display_pass_scaled_into(src, plan, t, whole(out));
    return out;
}

void display_pass_into(const CardFrame &src, const AdjustTables &t, const DisplayArea &to)
{
    CV_Assert(readable(src) && 0 <= to.x0 && to.x0 <= to.x1 && to.x1 <= src.width && 0 <= to.y0
              && to.y0 <= to.y1 && to.y1 <= src.height);
    if (to.x1 == to.x0 || to.y1 == to.y0)
        return;
    if (!t.lookup && !t.blend && src.is_bgr()) {
        cv::Mat out(to.y1 - to.y0, to.x1 - to.x0, CV_8UC4, to.data, to.step);
        // Into `out` itself: its size and type are the ones asked for, so nothing is allocated.
        cv::cvtColor(src.bgr()(cv::Rect(to.x0, to.y0, to.x1 - to.x0, to.y1 - to.y0)), out,
                     cv::COLOR_BGR2BGRA);
        CV_Assert(out.data == to.data);
        return;
    }
    run_bands(cv::Range(to.y0, to.y1), to.x1 - to.x0,
              [&](const cv::Range &r) { rows_full(src, RowsOut::area(to), t, r); });
}

void display_pass_scaled_into(const CardFrame &src, const ScalePlan &plan, const AdjustTables &t,
                              const DisplayArea &to)
{
    CV_Assert(readable(src) && src.width == plan.sw && src.height == plan.sh && t.simd
              && scale_plan_fused(plan) && 0 <= to.x0 && to.x0 <= to.x1 && to.x1 <= plan.dw
              && 0 <= to.y0 && to.y0 <= to.y1 && to.y1 <= plan.dh);
    if (to.x1 == to.x0 || to.y1 == to.y0)
        return;
    run_bands(cv::Range(to.y0, to.y1), to.x1 - to.x0,
              [&](const cv::Range &r) { rows_scaled(src, RowsOut::area(to), plan, t, r); });
}

Frame display_pass_nearest(const CardFrame &src, const NearestPlan &plan, const AdjustTables &t,
                           Frame spare)
{
    Frame out = reused(plan.dh, plan.dw, std::move(spare));
    display_pass_nearest_into(src, plan, t, whole(out));
    return out;
}

void display_pass_nearest_into(const CardFrame &src, const NearestPlan &plan, const AdjustTables &t,
                               const DisplayArea &to)
{
    CV_Assert(readable(src) && src.width == plan.sw && src.height == plan.sh
              && int(plan.xs.size()) == plan.dw && int(plan.ys.size()) == plan.dh && 0 <= to.x0
              && to.x0 <= to.x1 && to.x1 <= plan.dw && 0 <= to.y0 && to.y0 <= to.y1
              && to.y1 <= plan.dh);
    if (to.x1 == to.x0 || to.y1 == to.y0)
        return;
    run_bands(cv::Range(to.y0, to.y1), to.x1 - to.x0,
              [&](const cv::Range &r) { rows_nearest(src, RowsOut::area(to), plan, t, r); });
}

Frame adjust_frame(const Frame &bgr, const AdjustTables &t)
{
    CV_Assert(bgr.type() == CV_8UC3);
    // Through the display pass, vector kernels included, then without the fourth byte.
    Frame out;
    cv::cvtColor(display_pass(bgr, t), out, cv::COLOR_BGRA2BGR);
    return out;
}
