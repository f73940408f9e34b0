#pragma once

#include "common/device_list.h"

#include <optional>
#include <string>

// The video inputs the system lists, each with the index the capture backend opens. When the
// system's enumeration is missing or fails: four generic entries "Périphérique 0" … "3". An
// enumeration that works but finds nothing gives an empty list.
DeviceList list_video_devices();

// Turns the platform enumeration's answer into the list above.
DeviceList video_devices_or_fallback(const std::optional<DeviceList> &found);

#ifdef _WIN32
// DirectShow video-input category, friendly names in enumeration order (index = position).
std::optional<DeviceList> enumerate_dshow_video_inputs();
#else
// Every `video<N>` node under `dir` whose V4L2 device capabilities include video capture
// (metadata nodes are left out), named by the driver's card name, index N, sorted by N.
// No value when `dir` cannot be read.
std::optional<DeviceList> enumerate_v4l2_video_inputs(const std::string &dir = "/dev");
#endif
