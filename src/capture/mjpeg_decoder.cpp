#include "mjpeg_decoder.h"
#include "yuv_decode.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <vector>

// A card's pictures come one after the other at the same size and subsampling, so the planes
// are sized at the first and reused: the decode then allocates only the frame it hands on.
struct MjpegDecoder::State
{
    tjhandle handle = nullptr;
    int width = 0, height = 0, subsamp = -1;
    std::vector<uint8_t> planes[3];
    int strides[3] = {};
    // Chroma of a grey picture: one row of 128 read for every line.
    std::vector<uint8_t> neutral;

    void size_planes(int w, int h, int s)
    {
        if (w == width && h == height && s == subsamp)
            return;
        const int count = s == TJSAMP_GRAY ? 1 : 3;
        for (int i = 0; i < 3; ++i) {
            if (i < count) {
                strides[i] = tjPlaneWidth(i, w, s);
                planes[i].assign(size_t(strides[i]) * size_t(tjPlaneHeight(i, h, s)), 0);
            } else {
                strides[i] = 0;
                planes[i].clear();
            }
        }
        neutral.assign(s == TJSAMP_GRAY ? size_t(w) : 0, 128);
        width = w;
        height = h;
        subsamp = s;
    }
};

namespace {

// TurboJPEG reports libjpeg's warnings as failures too. A card's picture often carries a few
// stray bytes before its end marker (the scan is whole then); any other warning is damage:
// data cut short, a corrupt segment, a marker where the scan should go on.
bool whole_picture(tjhandle h)
{
    if (tjGetErrorCode(h) != TJERR_WARNING)
        return false;
    const char *what = tjGetErrorStr2(h);
    return what && std::strstr(what, "extraneous bytes before marker 0xd9");
}

} // namespace

MjpegDecoder::MjpegDecoder() : _state(std::make_unique<State>())
{
    _state->handle = tjInitDecompress();
}

MjpegDecoder::~MjpegDecoder()
{
    if (_state->handle)
        tjDestroy(_state->handle);
}

bool MjpegDecoder::decode(const uint8_t *data, size_t size, Colorimetry c, Frame &out)
{
    if (_decode(data, size, c, out))
        return true;
    // A failure can leave TurboJPEG's handle unable to read any later picture (a header cut in a
    // Huffman table does): the next picture gets a new one.
    tjDestroy(_state->handle);
    _state->handle = tjInitDecompress();
    return false;
}

bool MjpegDecoder::_decode(const uint8_t *data, size_t size, Colorimetry c, Frame &out)
{
    State &s = *_state;
    if (!s.handle || !data || size == 0 || size > ULONG_MAX)
        return false;
    const auto length = static_cast<unsigned long>(size);
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(s.handle, data, length, &w, &h, &subsamp, &colorspace) != 0 || w <= 0
        || h <= 0)
        return false;

    if (colorspace == TJCS_RGB) {
        // Samples stored as R G B, no matrix to honour.
        Frame f(h, w, CV_8UC3);
        if (tjDecompress2(s.handle, data, length, f.data, w, int(f.step), h, TJPF_BGR, 0) != 0
            && !whole_picture(s.handle))
            return false;
        out = f;
        return true;
    }
    ChromaLayout layout;
    switch (subsamp) {
    case TJSAMP_444:
    case TJSAMP_GRAY:
        layout = ChromaLayout::S444;
        break;
    case TJSAMP_422:
        layout = ChromaLayout::S422;
        break;
    case TJSAMP_420:
        layout = ChromaLayout::S420;
        break;
    default:
        // 4:4:0 and 4:1:1, which no card sends.
        return false;
    }
    if (colorspace != TJCS_YCbCr && colorspace != TJCS_GRAY)
        return false; // CMYK, YCCK

    s.size_planes(w, h, subsamp);
    unsigned char *planes[3] = {s.planes[0].data(), s.planes[1].data(), s.planes[2].data()};
    if (subsamp == TJSAMP_GRAY)
        planes[1] = planes[2] = nullptr;
    if (tjDecompressToYUVPlanes(s.handle, data, length, planes, w, s.strides, h, 0) != 0
        && !whole_picture(s.handle))
        return false;

    if (subsamp == TJSAMP_GRAY)
        decode_planar(planes[0], s.strides[0], s.neutral.data(), 0, s.neutral.data(), 0, w, h,
                      layout, c, out);
    else
        decode_planar(planes[0], s.strides[0], planes[1], s.strides[1], planes[2], s.strides[2], w,
                      h, layout, c, out);
    return true;
}
