#include "audio_devices.h"

#include "audio_library.h"

#include <portaudio.h>

#include <optional>

AudioDeviceLists audio_devices_from(const std::vector<std::string> &host_api_names,
                                    const std::vector<AudioDeviceInfo> &devices)
{
    std::optional<int> wasapi;
    for (size_t i = 0; i < host_api_names.size() && !wasapi; ++i)
        if (host_api_names[i].find("WASAPI") != std::string::npos)
            wasapi = static_cast<int>(i);

    AudioDeviceLists lists;
    for (size_t i = 0; i < devices.size(); ++i) {
        const AudioDeviceInfo &d = devices[i];
        if (wasapi && d.host_api != *wasapi)
            continue;
        if (d.max_input_channels >= 2)
            lists.inputs.push_back({static_cast<int>(i), d.name});
        if (d.max_output_channels >= 2)
            lists.outputs.push_back({static_cast<int>(i), d.name});
    }
    return lists;
}

AudioDeviceLists list_audio_devices()
{
    if (audio_library_init() != paNoError)
        return {};

    std::vector<std::string> apis;
    for (PaHostApiIndex i = 0, n = Pa_GetHostApiCount(); i < n; ++i) {
        const PaHostApiInfo *info = Pa_GetHostApiInfo(i);
        apis.emplace_back(info && info->name ? info->name : "");
    }
    std::vector<AudioDeviceInfo> devices;
    for (PaDeviceIndex i = 0, n = Pa_GetDeviceCount(); i < n; ++i) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
        if (!info) {
            // Keeps the positions equal to the library's indices.
            devices.push_back({-1, "", 0, 0});
            continue;
        }
        devices.push_back({info->hostApi, info->name ? info->name : "", info->maxInputChannels,
                           info->maxOutputChannels});
    }
    return audio_devices_from(apis, devices);
}
