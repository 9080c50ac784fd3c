#include "engine/devices/ThreadPriority.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

bool SetCurrentThreadPriority(ThreadPriority priority) {
    int nice = 0;
    switch (priority) {
        case ThreadPriority::Lowest: nice = 19; break;
        case ThreadPriority::Normal: nice = 0; break;
        case ThreadPriority::Highest: nice = -5; break;
        case ThreadPriority::TimeCritical: nice = -15; break;
    }
    // On Linux a nice value set for a thread id applies to that thread only.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

void SetCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}
