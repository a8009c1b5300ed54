#include "platform/pictures/decodepool.h"

#include "platform/pictures/header.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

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

void prepareDecoding()
{
    static const bool prepared = [] {
        QThreadPool& pool = decodingPool();
        const int workers = pool.maxThreadCount();
        // The workers meet before any leaves, so the pool starts one thread for each; one that finds
        // the pool busy with real work gives up waiting soon.
        struct Meeting {
            QMutex mutex;
            QWaitCondition all;
            int arrived = 0;
        };
        auto meeting = std::make_shared<Meeting>();
        for (int k = 0; k < workers; ++k)
            pool.start([meeting, workers, first = k == 0] {
                lowerWorkerPriority();
                if (first)
                    pictures::prepareHeaderReading();
                QMutexLocker lock(&meeting->mutex);
                if (++meeting->arrived == workers)
                    meeting->all.wakeAll();
                const QDeadlineTimer deadline(50);
                while (meeting->arrived < workers && !deadline.hasExpired())
                    meeting->all.wait(&meeting->mutex, deadline);
            });
        return true;
    }();
    (void)prepared;
}

} // namespace platform
