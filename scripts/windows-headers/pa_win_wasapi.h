// Stand-in for PortAudio's WASAPI header, which Debian does not ship, so that scripts/check-windows
// can compile the exclusive-mode code here. It declares only the names that code uses, with the
// library's types; real Windows builds use the library's own header.
#pragma once

#include <portaudio.h>

typedef enum PaWasapiFlags {
    paWinWasapiExclusive = (1 << 0),
} PaWasapiFlags;

typedef struct PaWasapiStreamInfo {
    unsigned long size;
    PaHostApiTypeId hostApiType;
    unsigned long version;
    unsigned long flags;
} PaWasapiStreamInfo;
