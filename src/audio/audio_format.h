#pragma once

// The stream's fixed format, shared by the pipe, the library set-up and the panel's delay range.
// Samples are 32-bit floats, CHANNELS interleaved: a block of n frames holds CHANNELS · n samples.
inline constexpr int SAMPLE_RATE = 48000; // frames per second
inline constexpr int BLOCK = 256; // frames per callback, shared mode (5.33 ms)
inline constexpr int BLOCK_EXCLUSIVE = 128; // frames per callback, WASAPI exclusive (2.67 ms)
inline constexpr int CHANNELS = 2;
inline constexpr int MAX_DELAY_MS = 300; // the largest added delay the panel offers
