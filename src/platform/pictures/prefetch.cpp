#include "platform/pictures/prefetch.h"

#include "platform/failure.h"
#include "platform/pictures/decodepool.h"

#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <algorithm>
#include <atomic>
#include <optional>

namespace platform {

struct PicturePrefetch::Job {
    QByteArray path;
    std::atomic<bool> dropped{false};
    QFuture<void> future;
    // Written by the worker before the future finishes, read on the GUI thread after.
    std::optional<Picture> picture;
    std::optional<Failure> failure;
};

PicturePrefetch::PicturePrefetch(QSize decodeSize, QSize shownSize) : m_decodeSize(decodeSize), m_shownSize(shownSize)
{
    // A page filled before any window shows (the start-up scan's) still finds the workers started.
    prepareDecoding();
}

PicturePrefetch::~PicturePrefetch()
{
    for (const auto& job : m_jobs)
        job->dropped = true;
}

int PicturePrefetch::request(const QByteArray& nativePath)
{
    auto job = std::make_shared<Job>();
    job->path = nativePath;
    const QSize size = m_decodeSize, shown = m_shownSize;
    job->future = decodingPool().run(
        [job, size, shown] {
            if (job->dropped)
                return;
            job->failure = failureOf([&] { job->picture = loadPicture(job->path, size, shown); });
        },
        [job] {
            job->failure = Failure(QStringLiteral("%1: the picture was not loaded: no thread could be started for it")
                                       .arg(QFile::decodeName(job->path)));
        });
    m_jobs.push_back(std::move(job));
    return static_cast<int>(m_jobs.size()) - 1;
}

bool PicturePrefetch::ready(int n) const
{
    return m_jobs.at(static_cast<std::size_t>(n))->future.isFinished();
}

Picture PicturePrefetch::take(int n)
{
    const std::shared_ptr<Job> job = m_jobs.at(static_cast<std::size_t>(n));
    if (!job->future.isFinished()) {
        // Wait inside the event loop, so the window keeps answering while a worker decodes.
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(job->future);
        if (!job->future.isFinished())
            loop.exec();
        // The loop also ends when the program ends; what the worker has not finished is not taken.
        if (!job->future.isFinished())
            throw Failure(QStringLiteral("%1: the picture was not loaded").arg(QFile::decodeName(job->path)));
    }
    if (job->failure)
        throw *job->failure;
    return job->picture.value();
}

} // namespace platform
