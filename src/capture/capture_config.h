#pragma once

#include <optional>
#include <string>

// What the capture worker is asked to open. Two configurations are equal only when all their
// values are; only a different configuration makes the worker reopen, and one that differs in
// its colours alone is handed to the open source without reopening (see reopens()).
struct CaptureConfig
{
    std::optional<int> device_index; // no value: the demonstration pattern
    int width = 1920;
    int height = 1080;
    int fps = 60;
    std::string codec = "MJPG"; // FOURCC label: "YUY2", "MJPG", "NV12", or another a card lists
    std::string backend = "DSHOW"; // "DSHOW" or "MSMF"
    // The card's name as the device list gave it, empty when unknown. A card that comes back
    // under another number is found again by it.
    std::string device_name;
    // How the card's YUV samples are read, the picture group's labels as they stand: "Auto",
    // "BT.709" or "BT.601"; "Auto", "Limitée" or "Complète". "Auto" follows what the driver
    // reports (colorimetry_for in v4l2_colorimetry.h).
    std::string colour_matrix = "Auto";
    std::string colour_range = "Auto";

    bool operator==(const CaptureConfig &) const = default;
};

// Whether going from `a` to `b` needs the source opened again: anything but the colours.
inline bool reopens(const CaptureConfig &a, const CaptureConfig &b)
{
    return a.device_index != b.device_index || a.width != b.width || a.height != b.height
        || a.fps != b.fps || a.codec != b.codec || a.backend != b.backend
        || a.device_name != b.device_name;
}

// A picture format with its size and rate: what a configuration asks a card for, or what the
// card granted. `format` is a FOURCC label as in CaptureConfig::codec; `fps` is 0 when unknown.
struct VideoMode
{
    std::string format;
    int width = 0;
    int height = 0;
    double fps = 0.0;

    bool operator==(const VideoMode &) const = default;
};

inline VideoMode asked_mode(const CaptureConfig &c)
{
    return {c.codec, c.width, c.height, double(c.fps)};
}
