#pragma once

// ORLAVO_NONBLOCKING marks a function that runs on the audio library's real-time thread and must
// never allocate, lock or block. Clang 20 and later check it: statically for what they can see
// (-Wfunction-effects), and at run time with RealtimeSanitizer (-fsanitize=realtime), which
// aborts on any allocation, lock or blocking system call made inside it (scripts/test-rtsan).
// Other compilers see nothing. Written after the parameter list, like noexcept.
#if defined(__clang__) && defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define ORLAVO_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef ORLAVO_NONBLOCKING
#define ORLAVO_NONBLOCKING
#endif
