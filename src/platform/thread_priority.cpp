#include "platform/thread_priority.h"

#include <QThread>

#if defined(Q_OS_LINUX)
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

void lowerThisThreadPriority()
{
#if defined(Q_OS_LINUX)
    // Qt's thread priorities do nothing under Linux's normal scheduler; a
    // thread's own nice value does (and only that thread's, given its id).
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        setpriority(PRIO_PROCESS, tid, std::min(now + 10, 19));
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

}  // namespace platform
