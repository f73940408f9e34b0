#pragma once

// Whether the window system composes the program's windows, so that a window's transparent
// pixels show what lies behind it. On X11 that holds only while a compositing manager owns the
// screen's _NET_WM_CM_S<n> selection (without one, the X server shows transparent pixels black);
// every other window system Qt runs on here composes, or draws no windows of its own.
// Asked anew at each call, as a compositing manager may come or go. GUI thread only.
bool windows_composited();
