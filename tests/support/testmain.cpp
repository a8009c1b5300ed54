#include "support/testmain.h"

#include "platform/failure.h"

#include <QCoreApplication>
#include <QThread>

namespace testing {

void failTestsOnFaults()
{
    platform::setFaultObserver([](const QString& report) {
        auto fail = [report] { QTest::qFail(qPrintable(report), __FILE__, __LINE__); };
        // The test's own thread records it; a worker's fault is handed over.
        if (QThread::currentThread() == qApp->thread())
            fail();
        else
            QMetaObject::invokeMethod(qApp, fail, Qt::QueuedConnection);
    });
}

} // namespace testing
