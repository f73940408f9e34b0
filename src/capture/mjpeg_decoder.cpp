#include "mjpeg_decoder.h"
#include "yuv_decode.h"

#include <turbojpeg.h>

#include <climits>
#include <cstring>

struct MjpegDecoder::State
{
    tjhandle handle = nullptr;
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

bool MjpegDecoder::decode(const uint8_t *data, size_t size, Colorimetry c, CardFrame &out)
{
    if (_decode(data, size, c, out))
        return true;
    // A failure can leave TurboJPEG's handle unable to read any later picture (a header cut in a
    // Huffman table does): the next picture gets a new one.
    tjDestroy(_state->handle);
    _state->handle = tjInitDecompress();
    return false;
}

bool MjpegDecoder::_decode(const uint8_t *data, size_t size, Colorimetry c, CardFrame &out)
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
    if (colorspace != TJCS_YCbCr && colorspace != TJCS_GRAY)
        return false; // CMYK, YCCK

    CardFrame f;
    switch (subsamp) {
    case TJSAMP_444:
        f = allocate_card_frame(PixelFormat::Yuv444, w, h, c);
        break;
    case TJSAMP_422:
        f = allocate_card_frame(PixelFormat::Yuv422, w, h, c);
        break;
    case TJSAMP_420:
        f = allocate_card_frame(PixelFormat::Yuv420, w, h, c);
        break;
    case TJSAMP_GRAY: {
        // The luma plane and one row of neutral chroma that every line reads.
        f.format = PixelFormat::Yuv444;
        f.width = w;
        f.height = h;
        f.colours = c;
        const int stride = (w + 31) / 32 * 32;
        f.storage = cv::Mat(1, stride * (h + 1), CV_8U);
        f.plane[0] = f.storage.data;
        f.stride[0] = stride;
        std::memset(f.storage.data + size_t(stride) * h, 128, size_t(stride));
        f.plane[1] = f.plane[2] = f.storage.data + size_t(stride) * h;
        f.stride[1] = f.stride[2] = 0;
        break;
    }
    default:
        // 4:4:0 and 4:1:1, which no card sends.
        return false;
    }
    // Straight into the frame's planes: no copy after the decode.
    unsigned char *planes[3]
        = {const_cast<uint8_t *>(f.plane[0]), const_cast<uint8_t *>(f.plane[1]),
           const_cast<uint8_t *>(f.plane[2])};
    int strides[3] = {f.stride[0], f.stride[1], f.stride[2]};
    if (subsamp == TJSAMP_GRAY)
        planes[1] = planes[2] = nullptr;
    if (tjDecompressToYUVPlanes(s.handle, data, length, planes, w, strides, h, 0) != 0
        && !whole_picture(s.handle))
        return false;
    out = f;
    return true;
}
