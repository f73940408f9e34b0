/*
 * Settles the matrix and the range separately, each by a chain of tests in which the first match
 * wins. The matrix chain asks the user's choice, the driver's encoding, its colorspace, the raw
 * JPEG case and at last the height; the range chain asks the choice, the quantization, then the
 * raw JPEG case. Forcing one therefore leaves the other to the driver.
 */
#include "v4l2_colorimetry.h"

#include <linux/videodev2.h>

#include <optional>

namespace {

// No value for the default or an unlisted encoding, which sends the caller on to the colorspace.
std::optional<YuvMatrix> named_matrix(uint32_t ycbcr_enc)
{
    switch (ycbcr_enc) {
    case V4L2_YCBCR_ENC_601:
    case V4L2_YCBCR_ENC_XV601:
    case 5: // V4L2_YCBCR_ENC_SYCC, the old name of 601 in JPEG
        return YuvMatrix::Bt601;
    case V4L2_YCBCR_ENC_709:
    case V4L2_YCBCR_ENC_XV709:
    case V4L2_YCBCR_ENC_SMPTE240M:
        return YuvMatrix::Bt709;
    case V4L2_YCBCR_ENC_BT2020:
    case V4L2_YCBCR_ENC_BT2020_CONST_LUM:
        return YuvMatrix::Bt2020;
    default:
        return std::nullopt;
    }
}

std::optional<YuvMatrix> broadcast_matrix(uint32_t colorspace)
{
    switch (colorspace) {
    case V4L2_COLORSPACE_SMPTE170M:
    case V4L2_COLORSPACE_470_SYSTEM_M:
    case V4L2_COLORSPACE_470_SYSTEM_BG:
        return YuvMatrix::Bt601;
    case V4L2_COLORSPACE_REC709:
    case V4L2_COLORSPACE_SMPTE240M:
        return YuvMatrix::Bt709;
    case V4L2_COLORSPACE_BT2020:
        return YuvMatrix::Bt2020;
    default:
        return std::nullopt;
    }
}

} // namespace

Colorimetry colorimetry_for(const V4l2ColourFields &fields, int height, SampleKind kind,
                            const std::string &matrix_choice, const std::string &range_choice)
{
    // The kind counts too: Motion-JPEG under the same colorspace must fall through to the height
    // rule and limited range.
    const bool raw_jpeg = kind == SampleKind::Yuv && fields.colorspace == V4L2_COLORSPACE_JPEG;
    Colorimetry c;

    // With every field 0 and both choices "Auto", 720 lines end at BT.709 and 576 at BT.601, both
    // limited.
    if (matrix_choice == "BT.709")
        c.matrix = YuvMatrix::Bt709;
    else if (matrix_choice == "BT.601")
        c.matrix = YuvMatrix::Bt601;
    else if (const std::optional<YuvMatrix> m = named_matrix(fields.ycbcr_enc))
        c.matrix = *m;
    else if (const std::optional<YuvMatrix> b = broadcast_matrix(fields.colorspace))
        c.matrix = *b;
    else if (raw_jpeg)
        c.matrix = YuvMatrix::Bt601;
    else
        c.matrix = height >= HD_MIN_HEIGHT ? YuvMatrix::Bt709 : YuvMatrix::Bt601;

    if (range_choice == "Limitée")
        c.range = YuvRange::Limited;
    else if (range_choice == "Complète")
        c.range = YuvRange::Full;
    else if (fields.quantization == V4L2_QUANTIZATION_FULL_RANGE)
        c.range = YuvRange::Full;
    else if (fields.quantization == V4L2_QUANTIZATION_LIM_RANGE)
        c.range = YuvRange::Limited;
    else
        c.range = raw_jpeg ? YuvRange::Full : YuvRange::Limited;
    return c;
}
