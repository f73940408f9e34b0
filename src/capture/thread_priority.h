#pragma once

// On Windows, raises the calling thread to time-critical priority so that the capture reads are
// served promptly; failures are ignored. Elsewhere it does nothing.
void _raise_thread_priority();
