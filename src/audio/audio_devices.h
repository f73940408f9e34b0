#pragma once

#include "common/device_list.h"

#include <string>
#include <vector>

// What the device listing needs to know of one audio library device.
struct AudioDeviceInfo
{
    int host_api = 0; // index into the host API names
    std::string name;
    int max_input_channels = 0;
    int max_output_channels = 0;
};

// The stereo-capable inputs and outputs, each with the audio library's device index.
struct AudioDeviceLists
{
    DeviceList inputs;
    DeviceList outputs;
};

// Devices in the library's order (the position in `devices` is the device index). When a host
// API whose name contains "WASAPI" exists, only the devices of the first such API are kept;
// otherwise every host API's devices are. A device with at least 2 input channels is an input,
// one with at least 2 output channels an output; a device can be both.
AudioDeviceLists audio_devices_from(const std::vector<std::string> &host_api_names,
                                    const std::vector<AudioDeviceInfo> &devices);

// The lists above for the system's devices, initialising the audio library if needed; two empty
// lists when the library is unavailable. GUI thread.
AudioDeviceLists list_audio_devices();
