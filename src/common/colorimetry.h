#pragma once

// How a card's YUV samples map to colours: the matrix that mixes R, G and B into Y, Cb and Cr,
// and whether the samples use the whole 0–255 scale or the studio range (Y 16–235, chroma
// 16–240). A driver reports both with each format; consoles and cards sometimes mislabel, so the
// user may override either. Any thread: plain values.
enum class YuvMatrix {
    Bt601,
    Bt709,
    Bt2020,
};

enum class YuvRange {
    Limited,
    Full,
};

struct Colorimetry
{
    YuvMatrix matrix = YuvMatrix::Bt709;
    YuvRange range = YuvRange::Limited;

    bool operator==(const Colorimetry &) const = default;
};

// The matrix's luma weights of red and blue (green's is what is left): Y = kr·R + (1 − kr − kb)·G
// + kb·B.
struct LumaWeights
{
    double kr, kb;
};

inline LumaWeights luma_weights(YuvMatrix m)
{
    switch (m) {
    case YuvMatrix::Bt601:
        return {0.299, 0.114};
    case YuvMatrix::Bt2020:
        return {0.2627, 0.0593};
    case YuvMatrix::Bt709:
        break;
    }
    return {0.2126, 0.0722};
}
