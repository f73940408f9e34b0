#pragma once

#include "frame_source.h"

#include <QString>

// Capture devices are opened by a module of their own (orlavo_videoio): on Linux straight through
// V4L2 (V4l2Source), with OpenCV's video I/O as the fallback and, on Windows, the only way.
// OpenCV's video I/O pulls in some two hundred shared libraries (codecs, GStreamer, GDAL through
// the image codecs) and costs the better part of 200 ms of dynamic loading, so the worker loads
// the module the first time a device is opened: the window appears without waiting for it and
// the demonstration pattern never needs it.

// Where the module is for a program in `program_dir`: beside it (the build tree, and the Windows
// install), else in lib/orlavo beside the program's bin folder (the install on Linux). Only the
// first place is checked for existence.
QString device_module_path(const QString &program_dir);
QString device_module_path();

// The program's own factory: a device through the module at `module` for a device index, the
// demonstration pattern otherwise. The module is loaded at the first device opening, on the
// worker thread, and stays loaded. When it cannot be loaded, the opening throws, which the worker
// reports as an error and outlives.
SourceFactory default_source_factory(const QString &module = device_module_path());
