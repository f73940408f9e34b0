// Qt-free so that a cross compiler can check the Windows branch.
#include "thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#endif

void _raise_thread_priority()
{
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#endif
}
