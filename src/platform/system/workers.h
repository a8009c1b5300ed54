#pragma once
// Pools of worker threads. Every thread of the program but the GUI thread is a worker of one of these,
// and every worker runs at the same lower priority (WorkerNiceness), set before its first task starts:
// a pool busy on every core still leaves the GUI thread the processor within a few milliseconds.

#include <QFuture>

#include <functional>
#include <memory>

class QThreadPool;

namespace platform {

// Nice 10 gives a worker about a tenth of a core's share beside a GUI thread at 0. (QThread::LowPriority
// changes nothing under Linux's default scheduler.) The metafile helper process runs at it too.
constexpr int WorkerNiceness = 10;

class WorkerPool {
public:
    // At most `maxThreads` workers, started as tasks come and ended after a while without one.
    explicit WorkerPool(int maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int maxThreadCount() const;
    // Tests give a pool as many workers as a case needs, whatever the machine's cores.
    void setMaxThreadCount(int maxThreads);
    // Runs `task` on a worker at the workers' priority, as soon as one is free; tasks start in the
    // order they were given.
    void start(std::function<void()> task);
    // The same, with a future that finishes once `task` has run.
    QFuture<void> run(std::function<void()> task);
    // Waits until every task given has run.
    void waitForDone();

private:
    std::unique_ptr<QThreadPool> m_threads;
};

} // namespace platform
