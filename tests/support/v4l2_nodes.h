#pragma once

#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

// The number N of the first /dev/videoN whose driver is `driver` ("vivid", "v4l2 loopback"),
// and that captures when `capture` is asked; -1 when none does (outside the test machine).
inline int video_node_of(const char *driver, bool capture)
{
    for (int n = 0; n < 64; ++n) {
        const std::string path = "/dev/video" + std::to_string(n);
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        v4l2_capability cap {};
        const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0
            && std::strcmp(reinterpret_cast<const char *>(cap.driver), driver) == 0
            && (!capture || (cap.device_caps & V4L2_CAP_VIDEO_CAPTURE));
        ::close(fd);
        if (ok)
            return n;
    }
    return -1;
}
