#include "platform/pictures/decodepool.h"

#include "platform/pictures/header.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <QThread>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

// A worker's first large buffers (a header's read window, a decode's rows) come from pages the system
// has yet to hand out, and every worker faulting them in at once waits for the others: measured, each
// load of a fresh process's first page took four times as long as later. The first such buffer is
// mapped apart and freed back; the second comes from, and grows, the worker's own heap, which keeps it.
void takeWorkingMemory()
{
    constexpr std::size_t Bytes = std::size_t(2) << 20;
    for (int round = 0; round < 2; ++round) {
        const auto buffer = std::make_unique_for_overwrite<char[]>(Bytes);
        volatile char* page = buffer.get();
        for (std::size_t at = 0; at < Bytes; at += 4096)
            page[at] = 1;
    }
}

} // namespace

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
        // A worker the system refuses leaves the others to meet without it, after their wait.
        for (int k = 0; k < workers; ++k)
            pool.start([meeting, workers, first = k == 0] {
                if (first)
                    pictures::prepareHeaderReading();
                takeWorkingMemory();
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
