#pragma once
// Pools of worker threads. Every thread of the program but the GUI thread is a worker of one of these,
// and every worker runs at the same lower priority (WorkerNiceness), set before its first task starts:
// a pool busy on every core still leaves the GUI thread the processor within a few milliseconds.

#include <QFuture>

#include <functional>
#include <memory>

namespace platform {

// Nice 10 gives a worker about a tenth of a core's share beside a GUI thread at 0. (QThread::LowPriority
// changes nothing under Linux's default scheduler.) The metafile helper process runs at it too.
constexpr int WorkerNiceness = 10;

class WorkerPool {
public:
    // At most `maxThreads` workers, started as tasks come; a worker once started stays for the next.
    explicit WorkerPool(int maxThreads);
    // Waits until every task given has run. When the application object goes, every pool drops the
    // tasks that haven't started and waits for those running, so that no worker outlives it.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int maxThreadCount() const;
    // Tests give a pool as many workers as a case needs, whatever the machine's cores.
    void setMaxThreadCount(int maxThreads);
    // Runs `task` on a worker at the workers' priority, as soon as one is free; tasks start in the
    // order they were given. A worker the system refuses to start (an address-space limit, too many
    // threads) is not waited for: the task waits for one that runs. When the pool has none and can't
    // start one, the task is refused: it never runs, and start gives false.
    bool start(std::function<void()> task);
    // The same, with a future that finishes once `task` has run. A task refused runs `refused`
    // instead, on the calling thread and at its priority, before run returns a finished future.
    QFuture<void> run(std::function<void()> task, const std::function<void()>& refused);
    // Waits until every task given has run.
    void waitForDone();

    // The pool's queue and threads, known only to workers.cpp.
    struct State;

private:
    std::shared_ptr<State> m;
};

// Qt's painting and image scaling split a large job over Qt's own global thread pool and wait for the
// pieces, and a piece whose thread the system refuses to start is never run: the wait never ends. So
// that pool's threads are started here, once, at start-up while there is room for them, and kept; a
// thread that can't be started now leaves the pool smaller. Call it before anything paints.
void startQtWorkers();

} // namespace platform
