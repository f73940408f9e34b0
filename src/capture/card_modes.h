#pragma once

#include "capture_config.h"

#include <cstdint>
#include <string>
#include <vector>

// What a card offers, as the panel's lists show it: its picture formats, for each the sizes,
// largest first, and for each size the frame rates, highest first. Plain values, no system
// types, so the window can hold them; any thread. Read from a card by read_card_modes
// (v4l2_modes.h).
struct CardSize
{
    int width = 0;
    int height = 0;
    std::vector<double> rates; // frames per second, highest first; empty when the card won't say

    bool operator==(const CardSize &) const = default;
};

struct CardFormat
{
    std::string label; // FOURCC label, as CaptureConfig::codec ("YUY2" for V4L2's YUYV)
    uint32_t code = 0; // the card's own code for it
    std::vector<CardSize> sizes; // largest first

    bool operator==(const CardFormat &) const = default;
};

struct CardModes
{
    std::vector<CardFormat> formats; // in the card's order; empty: nothing known, nothing offered

    bool operator==(const CardModes &) const = default;
};

// The mode to ask a card for when `asked` is wanted and the card offers `offered`. The format
// asked for when offered, else the first of YUY2, NV12, MJPG that is, else the card's first;
// among that format's sizes the one asked for, else the nearest (by the ratios of width and
// height, the larger on a tie); among that size's rates the nearest, in the card's own figure
// (59.94 for 60; the higher on a tie). Where the card lists nothing (no formats, or no sizes
// or rates for the choice), what was asked stands.
VideoMode choose_mode(const CardModes &offered, const VideoMode &asked);

// Orders sizes largest first (by pixel count, then width) and rates highest first, dropping
// repeats.
void sort_largest_first(std::vector<CardSize> &sizes);

// For a card that gives ranges rather than lists: the usual picture sizes inside the range
// whose width and height fall on its steps, plus its largest size, largest first.
std::vector<CardSize> sizes_in_range(int min_w, int max_w, int step_w, int min_h, int max_h,
                                     int step_h);
// The usual rates (60, 50, 30, 25, 24, 15, 10, 5) inside [min_fps, max_fps], plus max_fps,
// highest first.
std::vector<double> rates_in_range(double min_fps, double max_fps);

// What the status line tells when a card granted something else than was asked: "Accordé : "
// and the granted values that differ, then " (demandé : …)" with the asked ones, such as
// "Accordé : YUY2 · 1280×720 (demandé : MJPG · 1920×1080)". Rates are compared rounded to
// whole frames, and not at all when the granted one is unknown. Empty when nothing differs.
std::string granted_text(const VideoMode &asked, const VideoMode &granted);

// A rate as the panel writes it: "60", "59.94".
std::string mode_rate_text(double fps);
