/*
 * Puts files on disk for tests and reads them back; a failed check marks the running test as
 * failed but returns only from the helper, so the caller's next line still runs.
 */
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QtTest>

namespace testing {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).path()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path + ": " + file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePicture(const QString& path, QSize pixels, QColor colour, const char* format)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(colour);
    // Unlike writeFile(), this makes no folder, so the one in `path` must already exist.
    QVERIFY2(image.save(path, format), qPrintable(path));
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace testing
