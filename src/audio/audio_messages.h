#pragma once

#include <string>

// The audio library's error codes as the user reads them: a short French sentence, and in
// brackets only what the library says beyond it: the host's own text of an unanticipated host
// error (ALSA's, JACK's reason), or the library's text of a code the table does not know, which
// then gets a general sentence. The library's English name of a known code says nothing more
// than the sentence and is left out. Any thread; no library call.
std::string audio_error_sentence(int error, const std::string &library_text,
                                 const std::string &host_text = {});

// The sentence for a code alone, without the library's text; empty for paNoError.
std::string audio_error_french(int error);
