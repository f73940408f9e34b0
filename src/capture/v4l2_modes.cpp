/*
 * Builds a card's list of modes by asking its V4L2 node in three nested loops: formats, the sizes
 * of each format, the rates of each size. Each loop counts an index up until the driver refuses
 * it, so a failed call ends a list and is not reported as an error. Ranges become plain lists
 * through sizes_in_range and rates_in_range. One table of labels serves both lookups and filters
 * the formats, and the lookups also work on Windows, where the reading itself is empty.
 */
#include "v4l2_modes.h"

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

struct Label
{
    uint32_t code;
    const char *label;
};

// The first character goes in the lowest byte, as V4L2 packs its codes: N, V, 1, 2 gives
// 0x3231564E. The uint8_t casts keep a negative char from spreading its sign over the higher
// bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16
        | uint32_t(uint8_t(d)) << 24;
}

// V4L2's codes, spelt out so that the table builds where the kernel's header is missing.
constexpr Label LABELS[] = {
    {fourcc('Y', 'U', 'Y', 'V'), "YUY2"}, {fourcc('M', 'J', 'P', 'G'), "MJPG"},
    {fourcc('J', 'P', 'E', 'G'), "MJPG"}, {fourcc('N', 'V', '1', '2'), "NV12"},
    {fourcc('Y', 'U', '1', '2'), "YU12"}, {fourcc('Y', 'V', '1', '2'), "YV12"},
    {fourcc('B', 'G', 'R', '3'), "BGR3"}, {fourcc('R', 'G', 'B', '3'), "RGB3"},
};

#ifndef _WIN32
// Repeats a call that a signal interrupted; otherwise the loops below would take EINTR for the end
// of a list and cut it short.
int xioctl(int fd, unsigned long request, void *arg)
{
    int r;
    do
        r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r;
}

std::vector<double> rates_of(int fd, uint32_t code, int width, int height)
{
    std::vector<double> rates;
    for (uint32_t i = 0;; ++i) {
        v4l2_frmivalenum iv {};
        iv.index = i;
        iv.pixel_format = code;
        iv.width = uint32_t(width);
        iv.height = uint32_t(height);
        if (xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) < 0)
            break;
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            // A rate is the interval turned over: 1001/60000 s gives about 59.94. A zero numerator
            // would divide by zero, so that entry is skipped.
            if (iv.discrete.numerator > 0)
                rates.push_back(double(iv.discrete.denominator) / iv.discrete.numerator);
            continue;
        }
        // A range: its longest interval is its lowest rate.
        const v4l2_fract lo = iv.stepwise.max, hi = iv.stepwise.min;
        if (lo.numerator > 0 && hi.numerator > 0)
            rates = rates_in_range(double(lo.denominator) / lo.numerator,
                                   double(hi.denominator) / hi.numerator);
        // A range is the driver's whole answer, given at index 0, so there is no next entry to ask
        // for.
        break;
    }
    return rates;
}
#endif

} // namespace

std::string v4l2_label(uint32_t code)
{
    for (const Label &l : LABELS)
        if (l.code == code)
            return l.label;
    return {};
}

// "MJPG" stands for two codes and the first row wins, so a card that offers only JPEG needs the
// code kept in its CardFormat instead.
uint32_t v4l2_code(const std::string &label)
{
    if (label == "YUYV")
        return fourcc('Y', 'U', 'Y', 'V');
    for (const Label &l : LABELS)
        if (label == l.label)
            return l.code;
    return 0;
}

#ifdef _WIN32

CardModes read_card_modes(int)
{
    return {};
}

#else

CardModes read_card_modes(int device_index)
{
    if (device_index < 0)
        return {};
    const std::string path = "/dev/video" + std::to_string(device_index);
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    CardModes m = read_card_modes_fd(fd);
    ::close(fd);
    return m;
}

CardModes read_card_modes_fd(int fd)
{
    // What the card is set to now stands in for the lists of a card that has none (an HDMI
    // input whose size is the source's).
    v4l2_format current {};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const bool has_current = xioctl(fd, VIDIOC_G_FMT, &current) == 0;
    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    double current_fps = 0.0;
    // The rate stays 0 when the driver gives none, which turns off the fallback for sizes without
    // rates.
    if (xioctl(fd, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0)
        current_fps = double(parm.parm.capture.timeperframe.denominator)
            / parm.parm.capture.timeperframe.numerator;

    CardModes modes;
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc d {};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd, VIDIOC_ENUM_FMT, &d) < 0)
            break;
        const std::string label = v4l2_label(d.pixelformat);
        // Skips this entry only: formats the program can decode may follow at higher indices.
        if (label.empty())
            continue;
        bool listed = false;
        for (const CardFormat &f : modes.formats)
            listed = listed || f.label == label;
        if (listed)
            continue; // JPEG after MJPG: one entry, the first code
        CardFormat f {label, d.pixelformat, {}};
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum s {};
            s.index = j;
            s.pixel_format = d.pixelformat;
            if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) < 0)
                break;
            if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                f.sizes.push_back({int(s.discrete.width), int(s.discrete.height), {}});
                continue;
            }
            const v4l2_frmsize_stepwise &w = s.stepwise;
            f.sizes = sizes_in_range(int(w.min_width), int(w.max_width), int(w.step_width),
                                     int(w.min_height), int(w.max_height), int(w.step_height));
            break;
        }
        if (f.sizes.empty() && has_current)
            f.sizes.push_back({int(current.fmt.pix.width), int(current.fmt.pix.height), {}});
        // Rates depend on both format and size, so they are asked once the sizes are settled,
        // including those made from a range or taken from the current format.
        for (CardSize &s : f.sizes) {
            s.rates = rates_of(fd, d.pixelformat, s.width, s.height);
            if (s.rates.empty() && current_fps > 0)
                s.rates.push_back(current_fps);
        }
        sort_largest_first(f.sizes);
        modes.formats.push_back(std::move(f));
    }
    return modes;
}

#endif
