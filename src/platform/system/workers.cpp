#include "platform/system/workers.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Once for each worker: under Linux a priority is a thread's own.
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

// Qt's pieces are short loops over pixels with a few kilobytes of buffers: a small stack is plenty, and
// a small one is what an address-space limit has room for.
constexpr int QtWorkerStack = 1 << 20;

void* doNothing(void*)
{
    return nullptr;
}

// Whether the system starts a thread with a stack of `bytes` now.
bool threadStarts(int bytes)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    ::pthread_attr_setstacksize(&attributes, size_t(bytes));
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, doNothing, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
    if (started)
        ::pthread_join(thread, nullptr);
    return started;
}

} // namespace

struct WorkerPool::State {
    QMutex mutex;
    QWaitCondition work; // a task was given, or the pool ends
    QWaitCondition done; // the last task running has finished
    std::deque<std::function<void()>> tasks;
    std::vector<std::unique_ptr<QThread>> threads;
    int maxThreads = 1;
    int idle = 0;
    int running = 0;
    // Once the system has refused a thread, a pool that has some makes do with them.
    bool refused = false;
    bool ending = false;

    void serve()
    {
        lowerWorkerPriority();
        QMutexLocker lock(&mutex);
        for (;;) {
            while (tasks.empty() && !ending) {
                ++idle;
                work.wait(&mutex);
                --idle;
            }
            if (tasks.empty())
                return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            ++running;
            lock.unlock();
            task();
            lock.relock();
            if (--running == 0 && tasks.empty())
                done.wakeAll();
        }
    }
};

namespace {

// The pools alive, so that the application's end can stop them (endEveryPool).
QMutex poolsMutex;
std::vector<WorkerPool::State*> livePools;

// When the application object goes, no worker may still run: a task inside Qt's image plugins or
// fonts while the process tears their globals down ends it with a crash. So the tasks not yet started
// are dropped (nobody is left to take their results) and the ones running are waited for; the pools'
// threads then end.
void endEveryPool()
{
    QMutexLocker pools(&poolsMutex);
    for (WorkerPool::State* state : livePools) {
        QMutexLocker lock(&state->mutex);
        state->tasks.clear();
        state->ending = true;
        state->work.wakeAll();
        while (state->running > 0)
            state->done.wait(&state->mutex);
    }
}

} // namespace

WorkerPool::WorkerPool(int maxThreads) : m(std::make_shared<State>())
{
    m->maxThreads = std::max(1, maxThreads);
    static const bool routineAdded = [] {
        qAddPostRoutine(endEveryPool);
        return true;
    }();
    (void)routineAdded;
    QMutexLocker pools(&poolsMutex);
    livePools.push_back(m.get());
}

WorkerPool::~WorkerPool()
{
    {
        QMutexLocker pools(&poolsMutex);
        livePools.erase(std::find(livePools.begin(), livePools.end(), m.get()));
    }
    waitForDone();
    {
        QMutexLocker lock(&m->mutex);
        m->ending = true;
        m->work.wakeAll();
    }
    for (const std::unique_ptr<QThread>& thread : m->threads)
        thread->wait();
}

int WorkerPool::maxThreadCount() const
{
    QMutexLocker lock(&m->mutex);
    return m->maxThreads;
}

void WorkerPool::setMaxThreadCount(int maxThreads)
{
    QMutexLocker lock(&m->mutex);
    m->maxThreads = std::max(1, maxThreads);
}

bool WorkerPool::start(std::function<void()> task)
{
    std::function<void()> wrapped = [task = std::move(task)] {
        lowerWorkerPriority();
        task();
    };
    QMutexLocker lock(&m->mutex);
    const int waiting = int(m->tasks.size());
    if (waiting < m->idle) {
        m->tasks.push_back(std::move(wrapped));
        m->work.wakeOne();
        return true;
    }
    if (int(m->threads.size()) < m->maxThreads && (!m->refused || m->threads.empty())) {
        std::unique_ptr<QThread> thread(QThread::create([state = m.get()] { state->serve(); }));
        thread->setObjectName(QStringLiteral("worker"));
        thread->start();
        // A thread the system refused is not running once start() returns (it says why on standard error).
        if (thread->isRunning())
            m->threads.push_back(std::move(thread));
        else
            m->refused = true;
    }
    if (m->threads.empty())
        return false;
    m->tasks.push_back(std::move(wrapped));
    m->work.wakeOne();
    return true;
}

QFuture<void> WorkerPool::run(std::function<void()> task, const std::function<void()>& refused)
{
    QFutureInterface<void> promise;
    promise.reportStarted();
    QFuture<void> future = promise.future();
    const bool started = start([promise, task = std::move(task)]() mutable {
        task();
        promise.reportFinished();
    });
    if (!started) {
        refused();
        promise.reportFinished();
    }
    return future;
}

void WorkerPool::waitForDone()
{
    QMutexLocker lock(&m->mutex);
    while (!m->tasks.empty() || m->running > 0)
        m->done.wait(&m->mutex);
}

void startQtWorkers()
{
    static const bool started = [] {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setStackSize(QtWorkerStack);
        pool->setExpiryTimeout(-1);
        // Each task holds its thread until all have been given, so that each takes a thread of its
        // own; the pool makes its threads in the calling thread, so a try just before tells whether
        // the system still has room for one.
        struct Gate {
            QMutex mutex;
            QWaitCondition opened;
            bool open = false;
        };
        auto gate = std::make_shared<Gate>();
        const int wanted = pool->maxThreadCount();
        int threads = 0;
        while (threads < wanted && threadStarts(QtWorkerStack)) {
            pool->start([gate] {
                QMutexLocker lock(&gate->mutex);
                while (!gate->open)
                    gate->opened.wait(&gate->mutex);
            });
            ++threads;
        }
        pool->setMaxThreadCount(std::max(1, threads));
        QMutexLocker lock(&gate->mutex);
        gate->open = true;
        gate->opened.wakeAll();
        return true;
    }();
    (void)started;
}

} // namespace platform
