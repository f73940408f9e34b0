#pragma once

#include <cstdint>
#include <vector>

// How cv::resize scales an 8-bit, three-channel picture of sw × sh into dw × dh, bilinear or
// bicubic, written down once per pair of sizes so that the display pass can scale any ratio in
// the pass that also adjusts: which source pixels and rows each output pixel and row takes, with
// the library's 11-bit weights, and where its vertical step rounds in floating point.
//
// The library works separably: each source row is first combined across into 32-bit sums of
// pixel × weight, then those rows are combined down. Bilinear down: ((w0·(s0 >> 4)) >> 16) +
// ((w1·(s1 >> 4)) >> 16), plus 2, shifted by 2, for every byte of a row. Bicubic down: the four
// sums as floats times weight / 2^22, added from the last up and rounded half to even, except the
// last (3·dw mod 8) bytes of each row, which take the exact integer sum shifted by 22 with
// rounding. Source pixels and rows past the edges are those at the edge.
struct ScalePlan
{
    int sw = 0, sh = 0, dw = 0, dh = 0;
    bool cubic = false;
    int taps = 2; // 2 bilinear, 4 bicubic

    // Per output column x: source columns xs[x·taps + k] (already at the edges), weights xw.
    std::vector<int32_t> xs;
    std::vector<int16_t> xw;
    // Per output row y: source rows ys[y·taps + k], weights yw.
    std::vector<int32_t> ys;
    std::vector<int16_t> yw;
    // Bicubic: bytes of an output row (B, G, R interleaved) before this index round in floating
    // point, the others in integers.
    int float_bytes = 0;

    // For the vector kernels, one group per four output pixels of a channel's row of source
    // bytes: the first source column of the group's window of 16, and per tap pair a byte shuffle
    // that puts each pixel's two taps side by side as 16-bit words, with their weights. `groups`
    // covers the leading pixels whose taps all lie in such a window, and pixels past the row's
    // end up to the next multiple of 8, which take the last pixel's taps (the kernels write their
    // sums into spare columns); `vector_px` of them (a multiple of 8) are what the kernels do.
    std::vector<int32_t> window;
    std::vector<uint8_t> shuffle01, shuffle23; // 16 bytes per group
    std::vector<int16_t> weight01, weight23; // 8 words per group
    int vector_px = 0;
    bool paired = false; // each odd group's window that of the group before

    // For the AVX2 bilinear sums from the split planes, one group per eight output pixels, each
    // lane of a register one group: the group's window of 16 source bytes, each pixel's two taps'
    // places in it side by side as bytes, and each weight as 16·hi + lo with both parts bytes, so
    // that two multiply-adds of bytes give the sums shifted by 4 straight on 16-bit lanes.
    // `eight_px` leading pixels (a multiple of 8) are covered, up to the end of the row's last
    // step of eight.
    std::vector<int32_t> window8;
    std::vector<uint8_t> shuffle8; // 16 bytes per group
    std::vector<int8_t> weight8_hi, weight8_lo; // 16 per group
    int eight_px = 0;

    // For the AVX-512 kernels, the same per sixteen output pixels from a window of 64 source
    // bytes: per tap pair, the index in the window of each pixel's taps at bytes 4i and 4i + 2
    // (the kernel zeroes the bytes between, making words). The weights are weight01 and weight23
    // of the four groups of four. `wide_px` leading pixels (a multiple of 16) are covered.
    std::vector<int32_t> window64;
    std::vector<uint8_t> index01, index23; // 64 bytes per group of sixteen
    int wide_px = 0;

    // For the AVX-512 kernels that take a source row as it is, B, G, R interleaved, with no
    // split: the same groups of sixteen from a window of 128 bytes (42 pixels), each tap's index
    // that of its B byte. `bgr_px` leading pixels (a multiple of 16, within vector_px) are
    // covered.
    std::vector<int32_t> window_bgr;
    std::vector<uint8_t> index_bgr01, index_bgr23; // 64 bytes per group of sixteen
    int bgr_px = 0;
};

// The plan for cv::INTER_LINEAR (cubic false) or cv::INTER_CUBIC (cubic true).
ScalePlan make_scale_plan(int sw, int sh, int dw, int dh, bool cubic);

// Whether the fused pass can take this plan: each window of four output pixels holds their taps
// (ratios up to about 4.6 down), and the sizes are not exactly halved (the library takes a path
// of its own there).
bool scale_plan_fused(const ScalePlan &p);

// Nearest neighbour from sw × sh to dw × dh, the pixel-art view's scaling: output column x takes
// source column ⌊(x + ½)·sw / dw⌋, the source pixel under the output pixel's centre (the centres
// OpenCV's INTER_NEAREST_EXACT aims at in 16-bit fixed point), and rows alike, in exact
// integers. At a whole factor k that is ⌊x / k⌋: each source pixel replicated k × k times,
// nothing filtered.
struct NearestPlan
{
    int sw = 0, sh = 0, dw = 0, dh = 0;
    std::vector<int32_t> xs; // per output column, rising
    std::vector<int32_t> ys; // per output row, rising
};

NearestPlan make_nearest_plan(int sw, int sh, int dw, int dh);
