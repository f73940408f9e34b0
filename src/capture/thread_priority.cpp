// Qt-free so that a cross compiler can check the Windows branch.
#include "thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// Below PipeWire's and JACK's threads (about 20 and up), above every ordinary thread.
constexpr int REALTIME_PRIORITY = 5;
// Tried in turn where real time is refused; RLIMIT_NICE may allow some of them.
constexpr int NICE_STEPS[] = {-10, -5, -2};
#endif

} // namespace

void _raise_thread_priority()
{
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#else
    // Round-robin rather than FIFO: should a read ever turn busy, threads of the same priority
    // still get their turns. Without the right (no CAP_SYS_NICE, RLIMIT_RTPRIO 0) it is refused
    // and nothing changes. Threads this one starts (a library's worker pool) do not inherit the
    // raise. sched_setscheduler on 0 is the calling thread alone on Linux.
    sched_param p {};
    p.sched_priority = REALTIME_PRIORITY;
    if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &p) == 0)
        return;
    p.sched_priority = 0;
    sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &p);
    // Linux keeps a nice value per thread, named by its thread id.
    const id_t tid = id_t(syscall(SYS_gettid));
    for (int nice : NICE_STEPS)
        if (setpriority(PRIO_PROCESS, tid, nice) == 0)
            return;
#endif
}
