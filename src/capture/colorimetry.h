#pragma once

// How a card's YUV samples map to colours: the matrix that mixes R, G and B into Y, Cb and Cr,
// and whether the samples use the whole 0–255 scale or the studio range (Y 16–235, chroma
// 16–240). A driver reports both with each format; consoles and cards sometimes mislabel, so the
// user may override either. Any thread: plain values.
enum class YuvMatrix
{
    Bt601,
    Bt709,
    Bt2020,
};

enum class YuvRange
{
    Limited,
    Full,
};

struct Colorimetry
{
    YuvMatrix matrix = YuvMatrix::Bt709;
    YuvRange range = YuvRange::Limited;

    bool operator==(const Colorimetry &) const = default;
};
