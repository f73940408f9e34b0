#pragma once

// Raises the calling thread's priority so that the capture reads are served promptly, as far as
// the system allows; failures are ignored. On Windows: time-critical priority. On Linux:
// real-time round-robin scheduling at a low real-time priority (below the sound servers'), else
// a lower nice value for this thread alone, else nothing.
void _raise_thread_priority();
