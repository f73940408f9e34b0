#include "video_devices.h"

DeviceList video_devices_or_fallback(const std::optional<DeviceList> &found)
{
    if (found)
        return *found;
    DeviceList generic;
    for (int i = 0; i < 4; ++i)
        generic.push_back({i, "Périphérique " + std::to_string(i)});
    return generic;
}

DeviceList list_video_devices()
{
#ifdef _WIN32
    return video_devices_or_fallback(enumerate_dshow_video_inputs());
#else
    return video_devices_or_fallback(enumerate_v4l2_video_inputs());
#endif
}
