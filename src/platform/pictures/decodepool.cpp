#include "platform/pictures/decodepool.h"

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

// Nice 10 gives a worker about a tenth of a core's share beside a GUI thread at 0: the GUI thread
// runs within a few milliseconds of waking even with every core decoding. (QThread::LowPriority
// changes nothing under Linux's default scheduler.)
constexpr int WorkerNiceness = 10;

} // namespace

QThreadPool& decodingPool()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return threads;
    }();
    return *pool;
}

QThreadPool& drawingPool()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return threads;
    }();
    return *pool;
}

void lowerWorkerPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), WorkerNiceness);
}

} // namespace platform
