#pragma once

#include <string>

// The machine's sound devices as a text that changes when one comes or goes, read without the
// audio library (which reads them only when it starts anew, under no stream): on Linux the names
// in /dev/snd, on Windows the wave devices' names, elsewhere nothing. Any thread; it never waits
// on a sound server.
std::string machine_sound_marks();
