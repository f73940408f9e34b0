#pragma once

// Windows process and window set-up, kept free of Qt so that a cross compiler can check it.
// Every call does nothing on other platforms, and on Windows any failure is ignored.

// The explicit application identity that groups the program's windows in the task bar.
void set_app_identity();

// With enable: high process priority and a 1 ms system timer resolution; without: withdraws the
// timer request only (the priority is not lowered again).
void _boost_windows_timing(bool enable);

// Dark title bar with a black caption for the native window `hwnd`.
void make_title_bar_dark(void *hwnd);
