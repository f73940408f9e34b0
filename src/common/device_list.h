#pragma once

#include <string>
#include <vector>

// One entry of a device list. For video the index is what the capture backend opens; for audio
// it is the audio library's device index.
struct Device
{
    int index = 0;
    std::string name;

    bool operator==(const Device &) const = default;
};

using DeviceList = std::vector<Device>;
