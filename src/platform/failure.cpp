/*
 * Writes a fault of the program to standard error as one line and hands the same text to a
 * replaceable observer, with a mutex between reporting and replacing.
 */
#include "platform/failure.h"

#include <QMutex>

#include <cstdio>

namespace platform {

namespace {

QMutex observerLock;

std::function<void(const QString&)>& observer()
{
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

void reportFault(const char* what, const char* file, int line) noexcept
{
    try {
        const QString report = QStringLiteral("Pixolet: fault at %1:%2: %3")
                                   .arg(QString::fromUtf8(file))
                                   .arg(line)
                                   .arg(QString::fromLocal8Bit(what));
        std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());
        std::fflush(stderr);
        // The lock stays held while the observer runs, and QMutex is not recursive, so an observer
        // must neither replace itself nor report a fault.
        QMutexLocker lock(&observerLock);
        if (observer())
            observer()(report);
    } catch (...) {
        // The function is noexcept, so whatever building the text or the observer throws ends
        // here, with a line that needs no QString.
        std::fprintf(stderr, "Pixolet: fault at %s:%d\n", file, line);
    }
}

void setFaultObserver(std::function<void(const QString& report)> newObserver)
{
    QMutexLocker lock(&observerLock);
    observer() = std::move(newObserver);
}

} // namespace platform
