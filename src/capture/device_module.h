#pragma once

#include "frame_source.h"

#include <QString>

// Capture devices are opened through OpenCV's video I/O, which pulls in some two hundred shared
// libraries (codecs, GStreamer, GDAL through the image codecs) and costs the better part of
// 200 ms of dynamic loading. It lives in a module of its own (orlavo_videoio) that the worker
// loads the first time a device is opened, so that the window appears without waiting for it and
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
