#include "platform/system/workers.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {

// Once for each worker: under Linux a priority is a thread's own. A task that the GUI thread waits for
// before any worker has taken it runs on the GUI thread (QFuture::waitForFinished takes it over), which
// keeps its own priority.
void lowerWorkerPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    const auto thread = pid_t(::syscall(SYS_gettid));
    if (thread == ::getpid())
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(thread), WorkerNiceness);
}

} // namespace

WorkerPool::WorkerPool(int maxThreads) : m_threads(std::make_unique<QThreadPool>())
{
    m_threads->setMaxThreadCount(maxThreads);
}

WorkerPool::~WorkerPool() = default;

int WorkerPool::maxThreadCount() const
{
    return m_threads->maxThreadCount();
}

void WorkerPool::setMaxThreadCount(int maxThreads)
{
    m_threads->setMaxThreadCount(maxThreads);
}

void WorkerPool::start(std::function<void()> task)
{
    m_threads->start([task = std::move(task)] {
        lowerWorkerPriority();
        task();
    });
}

QFuture<void> WorkerPool::run(std::function<void()> task)
{
    return QtConcurrent::run(m_threads.get(), [task = std::move(task)] {
        lowerWorkerPriority();
        task();
    });
}

void WorkerPool::waitForDone()
{
    m_threads->waitForDone();
}

} // namespace platform
