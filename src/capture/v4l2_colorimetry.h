#pragma once

#include "common/colorimetry.h"

#include <cstdint>
#include <string>

// The colorimetry to decode a card's pictures with, from what its V4L2 driver reports with the
// format, the picture's height and the user's choices. Plain function; any thread.

// How the samples reach the program: raw YUV (YUYV, NV12, …), Motion-JPEG, or RGB (nothing to
// decode; the answer is then unused).
enum class SampleKind {
    Yuv,
    Jpeg,
    Rgb,
};

// V4L2's three fields as the driver set them in v4l2_pix_format (V4L2_COLORSPACE_*,
// V4L2_YCBCR_ENC_*, V4L2_QUANTIZATION_*); 0 is each field's "default".
struct V4l2ColourFields
{
    uint32_t colorspace = 0;
    uint32_t ycbcr_enc = 0;
    uint32_t quantization = 0;
};

// A picture at least this tall is HD: BT.709 where the driver tells nothing of its matrix.
constexpr int HD_MIN_HEIGHT = 720;

// `matrix_choice` "BT.709" or "BT.601" and `range_choice` "Limitée" or "Complète" override;
// "Auto" (or anything else) follows the driver:
// - the matrix the driver names (ycbcr_enc; SMPTE 240M is read as BT.709, its near twin), or
//   where it says the default, the one its colorspace implies for broadcast colorspaces
//   (SMPTE 170M and the two 470 systems: BT.601; Rec. 709 and SMPTE 240M: BT.709; BT.2020).
//   sRGB, JPEG, the default and the rest say nothing of a YUV matrix in practice (USB cards
//   report sRGB whatever they send): BT.709 for HD, BT.601 below. Raw YUV labelled JPEG is
//   the exception: BT.601, as V4L2 defines it;
// - the range the driver names (quantization), or where it says the default, limited, but for
//   raw YUV labelled JPEG, which V4L2 defines as full range. A USB card's Motion-JPEG is
//   limited whatever colorspace it claims: cards put studio-range video in their JPEGs.
Colorimetry colorimetry_for(const V4l2ColourFields &fields, int height, SampleKind kind,
                            const std::string &matrix_choice = "Auto",
                            const std::string &range_choice = "Auto");
