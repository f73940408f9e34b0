/*
 * Joins the names the system gives its sound devices into one text, one per line, keeping nothing
 * between calls: the caller compares two results.
 */
#include "sound_marks.h"

#ifdef __linux__
#include <dirent.h>

#include <algorithm>
#include <vector>
#elif defined(_WIN32)
#include <windows.h>

#include <mmsystem.h>
#endif

std::string machine_sound_marks()
{
    std::string out;
#ifdef __linux__
    DIR *dir = ::opendir("/dev/snd");
    if (!dir)
        return out;
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    // readdir promises no order; unsorted, unchanged devices could give a different text and pass
    // for a change.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names)
        out += n + '\n';
#elif defined(_WIN32)
    // The legacy wave devices follow the endpoints as they come and go, and need no COM.
    const auto add = [&out](const wchar_t *name) {
        // Each wide character goes in as its raw bytes, "A" as 41 00: enough to compare, not to
        // display.
        for (const wchar_t *c = name; *c; ++c)
            out.append(reinterpret_cast<const char *>(c), sizeof *c);
        out += '\n';
    };
    for (UINT i = 0, n = waveOutGetNumDevs(); i < n; ++i) {
        WAVEOUTCAPSW caps {};
        if (waveOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            add(caps.szPname);
    }
    for (UINT i = 0, n = waveInGetNumDevs(); i < n; ++i) {
        WAVEINCAPSW caps {};
        // A device that goes after the count was taken fails here and is left out.
        if (waveInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            add(caps.szPname);
    }
#endif
    return out;
}
