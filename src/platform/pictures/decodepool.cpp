#include "platform/pictures/decodepool.h"

#include "platform/pictures/header.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <QThread>

#include <algorithm>
#include <memory>

namespace platform {

WorkerPool& decodingPool()
{
    static WorkerPool* pool = new WorkerPool(std::max(1, QThread::idealThreadCount()));
    return *pool;
}

WorkerPool& drawingPool()
{
    static WorkerPool* pool = new WorkerPool(std::max(2, QThread::idealThreadCount() / 2));
    return *pool;
}

void prepareDecoding()
{
    static const bool prepared = [] {
        WorkerPool& pool = decodingPool();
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
