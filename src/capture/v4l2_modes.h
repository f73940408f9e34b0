#pragma once

#include "card_modes.h"

#include <cstdint>
#include <string>

// A card's modes read from its V4L2 node (VIDIOC_ENUM_FMT, ENUM_FRAMESIZES,
// ENUM_FRAMEINTERVALS), and the labels of V4L2's pixel formats. Only the formats the program can
// decode are listed. Any thread; a reading may wait on the driver a little.

// The modes of the card at `device_index` as list_video_devices numbers it (/dev/video<N>).
// Nothing offered when the node cannot be opened or read, and always on Windows.
CardModes read_card_modes(int device_index);

// The label of a V4L2 pixel format: "YUY2" for YUYV (the name settings files and DirectShow
// know), "MJPG" for Motion-JPEG and JPEG, "NV12", "YU12", "YV12", "BGR3", "RGB3". Empty for a
// format the program cannot decode.
std::string v4l2_label(uint32_t code);
// The V4L2 code of a label; "YUYV" is taken for "YUY2" too. 0 when none.
uint32_t v4l2_code(const std::string &label);

#ifndef _WIN32
// The same reading on an open node.
CardModes read_card_modes_fd(int fd);
#endif
