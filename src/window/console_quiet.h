#pragma once

// The program writes nothing to the console: what goes wrong reaches the user on the status
// line, the no-signal screen and the panel's warnings. Libraries do not know that: Qt warns about
// a runtime folder's mode or a damaged settings file, and OpenCV prints a line at every retry of
// a card that does not open. This takes both in hand, once, at the very start of main, before
// the application object exists.
//
// A developer who wants the libraries' messages sets ORLAVO_LOG in the environment (any value):
// then nothing is changed. OpenCV's own OPENCV_LOG_LEVEL, when set, is also left to decide.
void quiet_console();
